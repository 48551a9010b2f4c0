#include "kit/model/HttpClient.hpp"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "kit/base/SharedLibrary.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// libcurl, with the TLS, directory, Kerberos and compression libraries it pulls in (and
// their start-up work), is opened by the first request rather than at launch: an app that
// sends nothing never maps them. Every function is null when it could not be opened.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) urlSet = nullptr;
  decltype(&curl_url_get) urlGet = nullptr;
  decltype(&curl_url_cleanup) urlCleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

const Curl& curl() {
  static const Curl opened = [] {
    Curl c;
    const SharedLibrary libcurl("libcurl.so.4");
    if (!libcurl.resolve({
            {"curl_global_init", c.globalInit},
            {"curl_easy_init", c.easyInit},
            {"curl_easy_cleanup", c.easyCleanup},
            {"curl_easy_setopt", c.setopt},
            {"curl_easy_perform", c.perform},
            {"curl_easy_getinfo", c.getinfo},
            {"curl_easy_strerror", c.strerror},
            {"curl_slist_append", c.slistAppend},
            {"curl_slist_free_all", c.slistFreeAll},
            {"curl_url", c.url},
            {"curl_url_set", c.urlSet},
            {"curl_url_get", c.urlGet},
            {"curl_url_cleanup", c.urlCleanup},
            {"curl_free", c.free},
        }) ||
        c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return Curl{};
    }
    return c;
  }();
  return opened;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl().easyCleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl().urlCleanup(url); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};

// Hosts that never go through a proxy: a local model's prompts are the operator's own text
// and must not leave the machine, and a proxy could not reach the loopback anyway. The
// operator's own no_proxy list still applies on top ("*" alone means no proxy at all).
std::string noProxyList() {
  std::string list = "localhost,127.0.0.0/8,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    if (text::trimWhitespace(value) == "*") return "*";
    list += ",";
    list += value;
    break;
  }
  return list;
}

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::optional<std::string> hostOf(const std::string& url) {
  const Curl& c = curl();
  if (!c.url) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> parsed(c.url());
  if (!parsed || c.urlSet(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* rawHost = nullptr;
  if (c.urlGet(parsed.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return std::nullopt;
  std::string host = text::toLower(rawHost);
  c.free(rawHost);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

bool sameAddress(const sockaddr* a, const sockaddr* b) {
  if (a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
  }
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                     &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
}

bool isOwnInterfaceAddress(const sockaddr* address) {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return false;
  const std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);
  for (const ifaddrs* it = list.get(); it; it = it->ifa_next) {
    if (it->ifa_addr && sameAddress(it->ifa_addr, address)) return true;
  }
  return false;
}

// Loopback, unspecified (connecting to it reaches this machine), the v4-mapped forms of
// both, and the machine's own interface addresses.
bool isThisMachine(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const std::uint32_t v4 = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    if ((v4 >> 24) == 127 || v4 == 0) return true;
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      sockaddr_in mapped{};
      mapped.sin_family = AF_INET;
      std::memcpy(&mapped.sin_addr, &v6.s6_addr[12], 4);
      return isThisMachine(reinterpret_cast<const sockaddr*>(&mapped));
    }
  } else {
    return false;
  }
  return isOwnInterfaceAddress(address);
}

// Whether the environment names a proxy curl would use; only then is a host resolved
// ahead of the transfer.
bool proxyConfigured() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Header bytes that would end the line early and start another header.
bool breaksHeaderLine(std::string_view part) {
  return part.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Which of the request's deadlines ended the exchange.
enum class Expiry { none, firstByte, idle, reply, total };

struct Transfer {
  using Clock = std::chrono::steady_clock;
  HttpResponse response;
  std::size_t maxBytes = 0;
  std::size_t received = 0;
  bool overCap = false;
  bool sinkRefused = false;
  const std::function<bool(std::string_view)>* sink = nullptr;
  const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>* progress = nullptr;
  std::stop_token stop;

  // Deadlines, checked on every progress call (libcurl makes one at least each second).
  const HttpRequest* request = nullptr;
  // Once the first byte is in: fewer than `idleFloor` bytes a second over `idleTimeout`
  // is a stall (libcurl's own low-speed rule, started at the first byte).
  std::chrono::milliseconds idleTimeout{0};
  long idleFloor = 0;
  Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> firstByte;
  Clock::time_point windowStart = start;
  std::size_t windowBytes = 0;
  bool slowReported = false;
  Expiry expiry = Expiry::none;

  void bytesArrived(std::size_t n) {
    if (!firstByte) {
      firstByte = Clock::now();
      windowStart = *firstByte;
    }
    windowBytes += n;
  }
  bool stalled(Clock::time_point now) {
    if (idleTimeout.count() <= 0 || now - windowStart < idleTimeout) return false;
    const double floor =
        static_cast<double>(idleFloor) * static_cast<double>(idleTimeout.count()) / 1000.0;
    if (static_cast<double>(windowBytes) < floor) return true;
    windowStart = now;
    windowBytes = 0;
    return false;
  }
  Expiry expired(Clock::time_point now) {
    const auto& r = *request;
    if (r.totalTimeout.count() > 0 && now - start > r.totalTimeout) return Expiry::total;
    if (!firstByte) {
      if (r.firstByteTimeout.count() > 0 && now - start > r.firstByteTimeout) {
        return Expiry::firstByte;
      }
      return Expiry::none;
    }
    if (r.replyTimeout.count() > 0 && now - *firstByte > r.replyTimeout) return Expiry::reply;
    return stalled(now) ? Expiry::idle : Expiry::none;
  }
};

std::string seconds(std::chrono::milliseconds span) {
  const auto tenths = (span.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " s";
}

std::string expiryMessage(const Transfer& transfer) {
  const HttpRequest& r = *transfer.request;
  switch (transfer.expiry) {
    case Expiry::firstByte:
      return "no reply began within " + seconds(r.firstByteTimeout);
    case Expiry::idle:
      return "the reply slowed below " + std::to_string(transfer.idleFloor) + " bytes/s for " +
             seconds(transfer.idleTimeout) + " after " + std::to_string(transfer.received) +
             " bytes";
    case Expiry::reply:
      return "the reply did not finish within " + seconds(r.replyTimeout) + " of its start (" +
             std::to_string(transfer.received) + " bytes arrived)";
    case Expiry::total:
      return "no whole reply within " + seconds(r.totalTimeout);
    case Expiry::none:
      break;
  }
  return "timed out";
}

// The announced length of the response being received, when it is a plain number.
std::optional<std::uint64_t> announcedLength(const HttpResponse& response) {
  const std::string* field = response.header("content-length");
  if (!field || field->empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(field->data(), field->data() + field->size(), value);
  if (ec != std::errc() || end != field->data() + field->size()) return std::nullopt;
  return value;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer->received + n > transfer->maxBytes) {
    transfer->overCap = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  transfer->received += n;
  transfer->bytesArrived(n);
  if (transfer->sink) {
    if (!(*transfer->sink)(std::string_view(data, n))) {
      transfer->sinkRefused = true;
      return 0;
    }
  } else {
    transfer->response.body.append(data, n);
  }
  if (transfer->progress) {
    (*transfer->progress)(transfer->received, announcedLength(transfer->response));
  }
  return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Headers are not the reply: a local server sends them at once and then thinks, and the
  // first-byte allowance (and the slow notice) run until the body's first byte.
  std::string_view line(data, n);
  if (text::startsWith(line, "HTTP/")) {
    // A new status line (after a 100 Continue or an interim reply): start afresh.
    transfer->response.headers.clear();
    return n;
  }
  if (auto field = HttpResponse::headerField(line)) {
    transfer->response.headers[std::move(field->first)] = std::move(field->second);
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->stop.stop_requested()) return 1;  // non-zero aborts the transfer
  const auto now = Transfer::Clock::now();
  transfer->expiry = transfer->expired(now);
  if (transfer->expiry != Expiry::none) return 1;
  const HttpRequest& r = *transfer->request;
  if (!transfer->firstByte && !transfer->slowReported && r.onSlow && r.slowAfter.count() > 0 &&
      now - transfer->start > r.slowAfter) {
    transfer->slowReported = true;
    try {
      r.onSlow();
    } catch (...) {
      // Nothing may unwind through libcurl; a notice that failed changes no transfer.
    }
  }
  return 0;
}

}  // namespace

bool CurlHttpClient::namesThisMachine(const std::string& url) {
  const auto host = hostOf(url);
  if (!host || host->empty()) return false;
  // Names of this machine that need not resolve to say so.
  if (*host == "localhost" || text::endsWith(*host, ".localhost") ||
      *host == "localhost.localdomain" || *host == "localhost6" ||
      *host == "localhost6.localdomain6" || *host == "ip6-localhost") {
    return true;
  }
  char ownName[256] = {0};
  if (::gethostname(ownName, sizeof ownName - 1) == 0 && *host == text::toLower(ownName)) {
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  if (getaddrinfo(host->c_str(), nullptr, &hints, &raw) != 0) return false;
  const std::unique_ptr<addrinfo, AddrInfoDeleter> found(raw);
  for (const addrinfo* it = found.get(); it; it = it->ai_next) {
    if (it->ai_addr && isThisMachine(it->ai_addr)) return true;
  }
  return false;
}

const std::string* HttpResponse::header(const std::string& name) const {
  auto it = headers.find(text::toLower(name));
  return it == headers.end() ? nullptr : &it->second;
}

std::optional<std::pair<std::string, std::string>> HttpResponse::headerField(
    std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{text::toLower(line.substr(0, colon)),
                   text::trimWhitespace(line.substr(colon + 1))};
}

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits) {}

std::shared_ptr<HttpClient> CurlHttpClient::shared() {
  static const std::shared_ptr<HttpClient> client = std::make_shared<CurlHttpClient>();
  return client;
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  const Curl& c = curl();
  if (!c.easyInit) throw TransportError(CURLE_FAILED_INIT, "libcurl could not be opened");
  std::unique_ptr<CURL, CurlDeleter> handle(c.easyInit());
  if (!handle) throw TransportError(CURLE_FAILED_INIT, "could not start an HTTP transfer");
  CURL* curl = handle.get();

  Transfer transfer;
  transfer.maxBytes = request.maxResponseBytes > 0
                          ? std::min(request.maxResponseBytes, limits_.maxResponseBytes)
                          : limits_.maxResponseBytes;
  transfer.stop = request.stop;
  transfer.request = &request;
  if (request.bodySink) transfer.sink = &request.bodySink;
  if (request.bodyProgress) transfer.progress = &request.bodyProgress;

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    if (breaksHeaderLine(name) || breaksHeaderLine(value) || name.find(':') != std::string::npos) {
      // Neither part goes into the message: a value may be a key.
      throw TransportError(CURLE_BAD_FUNCTION_ARGUMENT,
                           "request refused: a header holds a line break, NUL or a stray colon");
    }
    const std::string line = name + ": " + value;
    curl_slist* grown = c.slistAppend(headers.get(), line.c_str());
    if (!grown) throw TransportError(CURLE_OUT_OF_MEMORY, "could not build the request headers");
    headers.release();
    headers.reset(grown);
  }
  // curl would otherwise add "Expect: 100-continue" to large POSTs and wait for it.
  if (curl_slist* grown = c.slistAppend(headers.get(), "Expect:")) {
    headers.release();
    headers.reset(grown);
  }

  c.setopt(curl, CURLOPT_URL, request.url.c_str());
  c.setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  c.setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c.setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const std::string noProxy = noProxyList();
  c.setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  // The list above is matched against the host as written; an empty proxy settles the
  // spellings it misses ("0.0.0.0", "[::ffff:127.0.0.1]", the host's own name), decided by
  // the addresses the host resolves to.
  if (request.neverProxy || (proxyConfigured() && namesThisMachine(request.url))) {
    c.setopt(curl, CURLOPT_PROXY, "");
  }
  c.setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  c.setopt(curl, CURLOPT_MAXREDIRS, 5L);
  c.setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout.count()));
  if (request.firstByteTimeout.count() > 0) {
    // libcurl's low-speed rule also counts the wait before the first byte, which would cut
    // a server that thinks long; the same rule is kept here from the first byte on.
    transfer.idleTimeout = limits_.lowSpeedTime;
    transfer.idleFloor = limits_.lowSpeedBytesPerSecond;
  } else {
    c.setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
    c.setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.lowSpeedTime.count()));
  }
  if (limits_.totalTimeout.count() > 0)
    c.setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalTimeout.count()));
  c.setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBytes));
  c.setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "GET") {
    c.setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    c.setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    c.setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    c.setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  c.setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  c.setopt(curl, CURLOPT_WRITEDATA, &transfer);
  c.setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  c.setopt(curl, CURLOPT_HEADERDATA, &transfer);
  c.setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  c.setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  c.setopt(curl, CURLOPT_NOPROGRESS, 0L);
  char errorText[CURL_ERROR_SIZE] = {0};
  c.setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = c.perform(curl);
  if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED) {
    throw TransportError(CURLE_FILESIZE_EXCEEDED,
                         "response larger than " + std::to_string(transfer.maxBytes) + " bytes");
  }
  if (transfer.sinkRefused) throw TransportError(CURLE_WRITE_ERROR, "could not store the body");
  if (code == CURLE_ABORTED_BY_CALLBACK && transfer.expiry != Expiry::none) {
    throw TransportError(CURLE_OPERATION_TIMEDOUT, expiryMessage(transfer));
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) throw TransportError(code, "request cancelled");
  if (code != CURLE_OK) {
    throw TransportError(code, errorText[0] ? errorText : c.strerror(code));
  }

  long status = 0;
  c.getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace lumo
