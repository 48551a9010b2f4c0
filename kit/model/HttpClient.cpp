#include "kit/model/HttpClient.hpp"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <mutex>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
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

// True when the URL names this machine by a loopback name or address, written in any of
// the forms curl accepts ("LOCALHOST.", "127.1.2.3", "[::1]", "[0:0::1]").
bool isLoopbackURL(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  char* rawHost = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return false;
  std::string host = text::toLower(rawHost);
  curl_free(rawHost);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || text::endsWith(host, ".localhost")) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1 &&
           IN6_IS_ADDR_LOOPBACK(&v6);
  }
  in_addr v4{};
  return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

struct Transfer {
  HttpResponse response;
  std::size_t maxBytes = 0;
  std::size_t received = 0;
  bool overCap = false;
  bool sinkRefused = false;
  const std::function<bool(std::string_view)>* sink = nullptr;
  std::stop_token stop;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer->received + n > transfer->maxBytes) {
    transfer->overCap = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  transfer->received += n;
  if (transfer->sink) {
    if ((*transfer->sink)(std::string_view(data, n))) return n;
    transfer->sinkRefused = true;
    return 0;
  }
  transfer->response.body.append(data, n);
  return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  if (text::startsWith(line, "HTTP/")) {
    // A new status line (after a 100 Continue or an interim reply): start afresh.
    transfer->response.headers.clear();
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string name = text::toLower(line.substr(0, colon));
  std::string value = text::trimWhitespace(line.substr(colon + 1));
  transfer->response.headers[name] = value;
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->stop.stop_requested() ? 1 : 0;  // non-zero aborts the transfer
}

}  // namespace

const std::string* HttpResponse::header(const std::string& name) const {
  auto it = headers.find(text::toLower(name));
  return it == headers.end() ? nullptr : &it->second;
}

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits) { initCurlOnce(); }

std::shared_ptr<HttpClient> CurlHttpClient::shared() {
  static const std::shared_ptr<HttpClient> client = std::make_shared<CurlHttpClient>();
  return client;
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) throw TransportError(CURLE_FAILED_INIT, "could not start an HTTP transfer");
  CURL* curl = handle.get();

  Transfer transfer;
  transfer.maxBytes = limits_.maxResponseBytes;
  transfer.stop = request.stop;
  if (request.bodySink) transfer.sink = &request.bodySink;

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw TransportError(CURLE_OUT_OF_MEMORY, "could not build the request headers");
    headers.release();
    headers.reset(grown);
  }
  // curl would otherwise add "Expect: 100-continue" to large POSTs and wait for it.
  if (curl_slist* grown = curl_slist_append(headers.get(), "Expect:")) {
    headers.release();
    headers.reset(grown);
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const std::string noProxy = noProxyList();
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  // The list above is matched against the host as written; an empty proxy settles the
  // spellings it misses (a trailing dot, a zero-padded IPv6 address).
  if (isLoopbackURL(request.url)) curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits_.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.lowSpeedTime.count()));
  if (limits_.totalTimeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(limits_.maxResponseBytes));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED) {
    throw TransportError(
        CURLE_FILESIZE_EXCEEDED,
        "response larger than " + std::to_string(limits_.maxResponseBytes) + " bytes");
  }
  if (transfer.sinkRefused) throw TransportError(CURLE_WRITE_ERROR, "could not store the body");
  if (code == CURLE_ABORTED_BY_CALLBACK) throw TransportError(code, "request cancelled");
  if (code != CURLE_OK) {
    throw TransportError(code, errorText[0] ? errorText : curl_easy_strerror(code));
  }

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace lumo
