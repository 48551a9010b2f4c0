#pragma once
// The sound server's native protocol, spoken directly for the few questions Lumo asks at
// rest: whether anything records, what the default source is, and a subscription to their
// changes. libpulse would answer them too, but it brings libpulsecommon, libsndfile and its
// codecs into the process for as long as a connection stands (the call watch's stands
// always); with this, libpulse loads only when a recording stream is looked at closely.
// PulseAudio and PipeWire's pulse server both speak it. Blocking calls with deadlines:
// run them on a worker.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// A command's body, built as the protocol's tagged values.
class WireTags {
 public:
  WireTags& u32(std::uint32_t value);
  WireTags& string(std::string_view value);
  WireTags& arbitrary(std::string_view bytes);
  WireTags& nullString();
  // Text properties ("application.name" = "Lumo").
  WireTags& properties(const std::vector<std::pair<std::string, std::string>>& pairs);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reads tagged values in order; any read past the end or of another type fails it for good.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::uint32_t> u32();
  // A string, or an empty optional for the protocol's null string; fails on other tags.
  std::optional<std::optional<std::string>> string();
  std::optional<bool> boolean();
  // Text properties; values lose their terminating zero.
  std::optional<std::map<std::string, std::string>> properties();
  // Passes over one value of any type the server's replies hold.
  bool skip();
  bool atEnd() const { return failed_ || at_ >= bytes_.size(); }
  bool failed() const { return failed_; }

 private:
  bool take(std::size_t n, std::string_view& out);
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

class SoundServerWire {
 public:
  // The commands used here, by their number in the protocol.
  enum Command : std::uint32_t {
    error = 0,
    reply = 2,
    auth = 8,
    setClientName = 9,
    getServerInfo = 20,
    getSourceInfo = 23,
    getSourceOutputInfoList = 32,
    subscribe = 35,
    subscribeEvent = 66,
  };
  struct Packet {
    std::uint32_t command = 0;
    std::uint32_t tag = 0;
    std::string body;  // the tagged values after the command and its tag
  };

  // Where to reach the server: `server` as PULSE_SERVER is written ("unix:/path",
  // "tcp:host:port", a list tried in turn); empty reads PULSE_SERVER, then the user's
  // runtime folder, then the system-wide socket.
  static std::vector<std::string> addresses(const std::string& server);

  // Connects to the first address that answers and authenticates (the process's
  // credentials on a local socket, else the user's cookie), within `limit`. Null when no
  // server takes the connection.
  static std::unique_ptr<SoundServerWire> open(const std::string& server, const std::string& name,
                                               std::chrono::milliseconds limit);
  ~SoundServerWire();
  SoundServerWire(const SoundServerWire&) = delete;
  SoundServerWire& operator=(const SoundServerWire&) = delete;

  // What the server says of a source.
  struct Source {
    bool exists = true;           // false: the server has no such source
    bool monitor = false;         // it monitors a sink (an output), not an input
    std::optional<bool> running;  // something records from it (unknown from old servers)
  };
  // A recording stream as the server lists it.
  struct RecordingStream {
    std::uint32_t source = 0;
    bool moduleOwned = false;  // opened by a server module, not by a client
    bool corked = false;
    std::map<std::string, std::string> properties;
  };
  // The server's default source, by name; empty when there is none or no answer.
  std::optional<std::string> defaultSourceName(std::chrono::milliseconds limit);
  // The source by index, or by name when `index` is empty; empty on no answer or on a
  // reply this reader does not follow.
  std::optional<Source> source(std::optional<std::uint32_t> index, const std::string& name,
                               std::chrono::milliseconds limit);
  // Every recording stream; empty on no answer or a reply this reader does not follow.
  std::optional<std::vector<RecordingStream>> recordingStreams(std::chrono::milliseconds limit);

  int fd() const { return fd_; }
  // The protocol version both sides speak.
  std::uint32_t version() const { return version_; }
  // Sends a command and returns the tag its reply will carry; false-y (0) when the
  // connection is lost.
  std::uint32_t send(Command command, const WireTags& body);
  // The next packet, waiting at most `limit` for its start (and as long again for its
  // rest); also returns early, empty, when `stopFd` turns readable. Empty on timeout or a
  // lost connection; `lost()` tells them apart.
  std::optional<Packet> read(std::chrono::milliseconds limit, int stopFd = -1);
  // Sends a command and waits for its reply (or error), passing over events meanwhile.
  std::optional<Packet> ask(Command command, const WireTags& body, std::chrono::milliseconds limit);
  bool lost() const { return lost_; }

 private:
  explicit SoundServerWire(int fd) : fd_(fd) {}
  bool handshake(const std::string& name, bool local, std::chrono::milliseconds limit);
  std::uint32_t post(Command command, const WireTags& body, bool withCredentials);
  bool write(const std::string& packet, bool withCredentials);
  bool readExactly(char* into, std::size_t n, std::chrono::steady_clock::time_point until,
                   int stopFd);

  int fd_ = -1;
  std::uint32_t nextTag_ = 1;
  std::uint32_t version_ = 0;
  bool lost_ = false;
};

}  // namespace lumo
