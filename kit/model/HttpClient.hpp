#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "kit/base/Error.hpp"

namespace lumo {

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Model POSTs never follow a redirect, so the key is never sent to another host.
  bool followRedirects = false;
  // Set by the local provider: its prompts go straight to the host named, never through a
  // proxy from the environment, whatever the host's spelling.
  bool neverProxy = false;
  // When non-zero, a body larger than this (or than the client's own cap, whichever is
  // lower) is refused with a TransportError as it arrives.
  std::size_t maxResponseBytes = 0;
  // A stop request aborts the transfer with a TransportError.
  std::stop_token stop;
  // When set, the body goes to this sink chunk by chunk instead of into the response (large
  // downloads); returning false aborts the transfer with a TransportError.
  std::function<bool(std::string_view chunk)> bodySink;
  // When set, called after each piece of the body with the bytes so far and the whole
  // length when the response announced one.
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> bodyProgress;

  // Deadlines that fit the server, each zero for none. When `firstByteTimeout` is set, the
  // client's idle rule waits for the first byte (a local model may think for minutes before
  // it says anything) and then applies between bytes; `replyTimeout` runs from the first
  // byte to the last, so a server that drips a byte at a time is still cut; `totalTimeout`
  // bounds the whole exchange. An expiry is a TransportError saying which ran out.
  std::chrono::milliseconds firstByteTimeout{0};
  std::chrono::milliseconds replyTimeout{0};
  std::chrono::milliseconds totalTimeout{0};
  // Called once, on the sending thread, when no byte has come `slowAfter` into the
  // exchange: the person can be told the server is slow rather than see nothing.
  std::chrono::milliseconds slowAfter{0};
  std::function<void()> onSlow;
};

struct HttpResponse {
  int status = 0;                              // 0 when the exchange produced no HTTP status
  std::map<std::string, std::string> headers;  // names lower-cased; the last value wins
  std::string body;

  // A header by name, any case.
  const std::string* header(const std::string& name) const;

  // One received header line ("Name: value\r\n"): the name lower-cased, the value trimmed;
  // nullopt for a line without a colon.
  static std::optional<std::pair<std::string, std::string>> headerField(std::string_view line);
};

// No response arrived: connection refused, time-out, a body cut short, a body over the
// size cap, a cancelled transfer. The message is the transport's own.
class TransportError : public Error {
 public:
  TransportError(int code, const std::string& message) : Error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The network seam of the providers and the update check.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Blocks until the whole body is in. Throws TransportError when no response arrives.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

struct HttpLimits {
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};
  // A transfer slower than `lowSpeedBytesPerSecond` for `lowSpeedTime` is abandoned:
  // an idle time-out, so a long but live reply is not cut.
  std::chrono::seconds lowSpeedTime{60};
  long lowSpeedBytesPerSecond = 1;
  std::size_t maxResponseBytes = 32u * 1024u * 1024u;
  // The whole exchange, connection to last byte; zero means no such limit.
  std::chrono::milliseconds totalTimeout{0};
};

// libcurl, opened by the first request (when it cannot be opened, every send fails with a
// TransportError), one easy handle per send (handles are not shared between threads).
// Only http and https are spoken. A header name or value holding CR, LF or NUL is refused
// (TransportError, nothing sent): it would smuggle a second header onto the wire. A host
// that resolves to this machine (loopback, the unspecified address, a v4-mapped loopback,
// one of its own interface addresses) is never reached through a proxy.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpLimits limits = {});
  HttpResponse send(const HttpRequest& request) override;

  static std::shared_ptr<HttpClient> shared();

  // True when `url`'s host names this machine, by spelling or by any address it resolves to.
  static bool namesThisMachine(const std::string& url);

 private:
  HttpLimits limits_;
};

}  // namespace lumo
