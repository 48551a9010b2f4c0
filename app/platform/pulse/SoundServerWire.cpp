/*
 * Speaks the PulseAudio native protocol straight over a socket to learn the default source, a
 * source's state and the recording streams. open() walks the candidate addresses until one both
 * connects and completes the handshake, which settles version_; later queries need it to know
 * which values a record holds. A query goes through ask(), which posts a tagged packet built with
 * WireTags and reads frames until the answer with that tag arrives. WireReader then takes the body
 * apart value by value, in the server's order. Once lost_ is set, the connection neither sends nor
 * reads any more.
 */
#include "app/platform/pulse/SoundServerWire.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lumo {

namespace {

// The protocol version offered. It says nothing of shared memory (the flags in its top
// bits), so the server sends everything over the socket and maps nothing into this process.
constexpr std::uint32_t kVersion = 32;
// Below this the client's name is a plain string, not properties.
constexpr std::uint32_t kPropertiesFrom = 13;
// The cookie is sent at exactly this length: cookie() takes this many bytes from a file or falls
// back to as many zeros.
constexpr std::size_t kCookieLength = 256;
// The largest frame a server sends; anything claiming more is not the protocol.
constexpr std::uint32_t kLargestFrame = 16u << 20;
// Marks a frame as a control packet; read() drops frames on other channels.
constexpr std::uint32_t kPacketChannel = 0xFFFFFFFFu;
// Five 32-bit values, 5 * 4 = 20 bytes: payload length, channel, offset high, offset low, flags.
constexpr std::size_t kDescriptorLength = 20;
// The index that names nothing (a source that monitors no sink, a stream of no client).
constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
// Used when an address names a host without a port.
constexpr const char* kDefaultPort = "4713";
// How long the rest of a frame may take once its start came.
constexpr auto kFrameRest = std::chrono::seconds(10);

// Numbers travel in network byte order, so 32 goes out as the bytes 00 00 00 20.
void putU32(std::string& out, std::uint32_t value) {
  const std::uint32_t network = htonl(value);
  out.append(reinterpret_cast<const char*>(&network), sizeof network);
}

// Needs four readable bytes at `bytes`. They are copied out because a value can start at any
// offset in a packet, aligned or not.
std::uint32_t getU32(const char* bytes) {
  std::uint32_t network = 0;
  std::memcpy(&network, bytes, sizeof network);
  return ntohl(network);
}

// Time left, cut to whole milliseconds and never below zero: poll() takes a negative timeout as
// "wait forever", so a deadline already passed must give 0.
int millisecondsUntil(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits for `events` on `fd` until `until`; false on timeout or when `stopFd` turns readable.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point until, int stopFd = -1) {
  // The timeout is worked out again on each turn, so a signal that interrupts poll() does not push
  // the deadline back.
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{stopFd, POLLIN, 0}};
    const int n = ::poll(fds.data(), stopFd >= 0 ? 2 : 1, millisecondsUntil(until));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The stop is looked at first, so it wins when both descriptors are ready at once.
    if (stopFd >= 0 && (fds[1].revents & POLLIN)) return false;
    // An error or hang-up counts as ready too; the caller's next call on the socket then tells
    // what happened.
    return fds[0].revents != 0;
  }
}

// The user's cookie, for servers that ask for one; zeros when there is none (a local
// socket authenticates by the process's credentials instead).
std::string cookie() {
  // Candidates in order of preference: the file named in the environment, the one in the config
  // folder, then the older one in the home folder.
  std::vector<std::string> paths;
  if (const char* path = std::getenv("PULSE_COOKIE"); path && *path) paths.emplace_back(path);
  const char* home = std::getenv("HOME");
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    paths.push_back(std::string(config) + "/pulse/cookie");
  } else if (home && *home) {
    paths.push_back(std::string(home) + "/.config/pulse/cookie");
  }
  if (home && *home) paths.push_back(std::string(home) + "/.pulse-cookie");
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(kCookieLength, '\0');
    // A missing file or one shorter than the cookie fails this read and the next path is tried; of
    // a longer file only the first 256 bytes are used.
    if (in.read(bytes.data(), static_cast<std::streamsize>(kCookieLength))) return bytes;
  }
  return std::string(kCookieLength, '\0');
}

// A non-blocking socket connected within the deadline, or -1.
int connectWithin(int family, const sockaddr* address, socklen_t length,
                  std::chrono::steady_clock::time_point until) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, address, length) == 0) return fd;
  // A connection under way turns the socket writable when it ends, whether it succeeded or not, so
  // SO_ERROR has to be asked for the outcome.
  if (errno == EINPROGRESS && waitFor(fd, POLLOUT, until)) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
  }
  ::close(fd);
  return -1;
}

int connectUnix(const std::string& path, std::chrono::steady_clock::time_point until) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes; a longer one
  // is refused rather than cut to another path.
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return connectWithin(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address, until);
}

// "host", "host:port", "[v6]:port".
int connectTcp(const std::string& where, int family, std::chrono::steady_clock::time_point until) {
  std::string host = where, port = kDefaultPort;
  // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:4000" gives host
  // "::1" and port "4000", and "[::1]" keeps the default port.
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return -1;
    if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
    host = host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':');
             colon != std::string::npos && host.find(':') == colon) {
    // Reached only with exactly one colon, so a bare "::1" stays whole as the host.
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // A name can resolve to several addresses; they are tried in turn under the same deadline until
  // one connects.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
    fd = connectWithin(a->ai_family, a->ai_addr, a->ai_addrlen, until);
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

// A tag byte, then four bytes in network order: u32(32) appends 'L' 00 00 00 20, five bytes in
// all.
WireTags& WireTags::u32(std::uint32_t value) {
  bytes_ += 'L';
  putU32(bytes_, value);
  return *this;
}

// The value must hold no zero byte, since the reader ends the string at the first one.
WireTags& WireTags::string(std::string_view value) {
  bytes_ += 't';
  bytes_.append(value);
  bytes_ += '\0';
  return *this;
}

// The length goes ahead of the bytes, so these may contain zeros, as the cookie does.
WireTags& WireTags::arbitrary(std::string_view value) {
  bytes_ += 'x';
  putU32(bytes_, static_cast<std::uint32_t>(value.size()));
  bytes_.append(value);
  return *this;
}

// A null string is one tag byte with no text, distinct from an empty string, which is 't' and a
// zero.
WireTags& WireTags::nullString() {
  bytes_ += 'N';
  return *this;
}

WireTags& WireTags::properties(const std::vector<std::pair<std::string, std::string>>& pairs) {
  bytes_ += 'P';
  for (const auto& [key, value] : pairs) {
    // A text property's value keeps its terminating zero.
    const std::string stored = value + '\0';
    // The length is written twice, once by itself and once inside the arbitrary value. For the
    // value "ab" both are 3, counting the zero; WireReader::properties() refuses a pair whose two
    // lengths differ.
    string(key).u32(static_cast<std::uint32_t>(stored.size())).arbitrary(stored);
  }
  // The list carries no count: a null string where the next key would stand ends it.
  bytes_ += 'N';
  return *this;
}

// Every bounded read goes through here. The check subtracts from what is left instead of adding to
// at_, so a huge length from the wire cannot wrap around. A failure is lasting: later takes fail
// too, and `out` stays as it was.
bool WireReader::take(std::size_t n, std::string_view& out) {
  if (failed_ || bytes_.size() - at_ < n) {
    failed_ = true;
    return false;
  }
  out = bytes_.substr(at_, n);
  at_ += n;
  return true;
}

std::optional<std::uint32_t> WireReader::u32() {
  std::string_view tag, value;
  if (!take(1, tag) || tag[0] != 'L' || !take(4, value)) {
    failed_ = true;
    return std::nullopt;
  }
  return getU32(value.data());
}

// Two layers: the outer nullopt means the bytes are malformed, the inner one that the server sent
// a null string.
std::optional<std::optional<std::string>> WireReader::string() {
  std::string_view tag;
  if (!take(1, tag)) return std::nullopt;
  if (tag[0] == 'N') return std::optional<std::string>();
  // Any tag but 't' is treated like a string without its end, and fails the reader.
  const auto end = tag[0] == 't' ? bytes_.find('\0', at_) : std::string_view::npos;
  if (end == std::string_view::npos) {
    failed_ = true;
    return std::nullopt;
  }
  std::string value(bytes_.substr(at_, end - at_));
  at_ = end + 1;
  return std::optional<std::string>(std::move(value));
}

std::optional<bool> WireReader::boolean() {
  std::string_view tag;
  if (!take(1, tag)) return std::nullopt;
  // The tag is itself the value; no byte follows it.
  if (tag[0] == '1' || tag[0] == '0') return tag[0] == '1';
  failed_ = true;
  return std::nullopt;
}

std::optional<std::map<std::string, std::string>> WireReader::properties() {
  std::string_view tag, value;
  if (!take(1, tag) || tag[0] != 'P') {
    failed_ = true;
    return std::nullopt;
  }
  std::map<std::string, std::string> out;
  while (!failed_) {
    // The end mark is looked for before string() is called, which would accept it as a null key.
    if (at_ < bytes_.size() && bytes_[at_] == 'N') {
      ++at_;
      return out;
    }
    const auto key = string();
    const auto length = u32();
    // The checks run in wire order, and `value` is first the inner length, compared with the outer
    // one, and then the text itself.
    if (!key || !*key || !length || !take(1, tag) || tag[0] != 'x' || !take(4, value) ||
        getU32(value.data()) != *length || !take(*length, value))
      break;
    std::string text(value);
    // Takes off the one terminating zero that text values carry, the counterpart of
    // WireTags::properties().
    if (!text.empty() && text.back() == '\0') text.pop_back();
    // A key that comes twice keeps its last value.
    out[**key] = std::move(text);
  }
  failed_ = true;
  return std::nullopt;
}

// Steps over one value of whatever type its tag names. An unknown tag fails the reader, because
// its length cannot be known and everything after it would be misread.
bool WireReader::skip() {
  std::string_view tag, value;
  if (!take(1, tag)) return false;
  switch (tag[0]) {
    case 't':
      // Steps back onto the tag, since string() reads it itself.
      --at_;
      return string().has_value();
    case 'N':
    case '1':
    case '0':
      return true;
    case 'B':
      return take(1, value);
    case 'L':
    case 'V':
      return take(4, value);
    case 'R':
    case 'r':
    case 'U':
    case 'T':
      return take(8, value);
    case 'a':  // format, channels, rate
      return take(6, value);
    case 'x':
      // The length is taken out of `value` before the second take() overwrites it.
      return take(4, value) && take(getU32(value.data()), value);
    case 'm':  // channel count, a position each
      // Through unsigned char, so that a count above 127 does not turn into a huge length.
      return take(1, value) && take(static_cast<unsigned char>(value[0]), value);
    case 'v':  // channel count, a volume each
      // Four bytes a channel: a stereo volume is 2 * 4 = 8 bytes after its count.
      return take(1, value) && take(4u * static_cast<unsigned char>(value[0]), value);
    case 'P':
      while (!failed_) {
        if (at_ < bytes_.size() && bytes_[at_] == 'N') return take(1, value);
        // Key, length, then the arbitrary value, which the nested skip() steps over.
        if (!string() || !u32() || !skip()) break;
      }
      return false;
    case 'f':  // encoding, then properties
      return skip() && skip();
    default:
      failed_ = true;
      return false;
  }
}

// The places to try, in order: those in `server`, else those in PULSE_SERVER, else the user's own
// socket followed by the system-wide one. An address given explicitly has no fallback to the
// default sockets.
std::vector<std::string> SoundServerWire::addresses(const std::string& server) {
  std::string text = server;
  if (text.empty()) {
    if (const char* env = std::getenv("PULSE_SERVER"); env && *env) text = env;
  }
  std::vector<std::string> out;
  if (text.empty()) {
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime == '/') {
      out.push_back(std::string("unix:") + runtime + "/native");
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
      out.push_back(std::string("unix:") + xdg + "/pulse/native");
    }
    out.emplace_back("unix:/var/run/pulse/native");
    return out;
  }
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // "{machine id}address": the address holds on that machine; tried all the same, as a
    // refused connection costs little.
    if (!word.empty() && word.front() == '{') {
      const auto close = word.find('}');
      if (close == std::string::npos) continue;
      word = word.substr(close + 1);
    }
    // A bare path means a local socket: "{id}/run/native" has become "/run/native" by now and ends
    // as "unix:/run/native".
    if (!word.empty() && word.front() == '/') word = "unix:" + word;
    if (!word.empty()) out.push_back(word);
  }
  return out;
}

std::unique_ptr<SoundServerWire> SoundServerWire::open(const std::string& server,
                                                       const std::string& name,
                                                       std::chrono::milliseconds limit) {
  // One deadline for all addresses together, so a slow first one leaves less time for those after
  // it.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (const auto& address : addresses(server)) {
    int fd = -1;
    const bool local = address.rfind("unix:", 0) == 0;
    if (local) {
      fd = connectUnix(address.substr(5), until);
    } else if (address.rfind("tcp4:", 0) == 0) {
      fd = connectTcp(address.substr(5), AF_INET, until);
    } else if (address.rfind("tcp6:", 0) == 0) {
      fd = connectTcp(address.substr(5), AF_INET6, until);
    } else if (address.rfind("tcp:", 0) == 0) {
      fd = connectTcp(address.substr(4), AF_UNSPEC, until);
    } else {
      fd = connectTcp(address, AF_UNSPEC, until);
    }
    if (fd < 0) continue;
    std::unique_ptr<SoundServerWire> wire(new SoundServerWire(fd));
    const auto left = std::chrono::milliseconds(millisecondsUntil(until));
    // When the handshake fails, the wire's destructor closes this socket and the next address is
    // tried.
    if (wire->handshake(name, local, left)) return wire;
  }
  return nullptr;
}

SoundServerWire::~SoundServerWire() {
  if (fd_ >= 0) ::close(fd_);
}

bool SoundServerWire::handshake(const std::string& name, bool local,
                                std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The credentials go with the first packet: a local server trusts its own user by them.
  const std::uint32_t tag = post(auth, WireTags().u32(kVersion).arbitrary(cookie()), local);
  // post() returns 0 when the packet could not be written, so 0 is never a real tag.
  if (tag == 0) return false;
  std::optional<Packet> answer;
  while ((answer = read(std::chrono::milliseconds(millisecondsUntil(until)))) &&
         answer->tag != tag) {
  }
  if (!answer || answer->command != reply) return false;
  const auto version = WireReader(answer->body).u32();
  if (!version) return false;
  // The version is in the low 16 bits and the lower of the two sides' is spoken: an answer of
  // 0x80000023 means version 35 and gives 32, one of 12 gives 12.
  version_ = std::min(kVersion, *version & 0xFFFFu);
  WireTags client;
  if (version_ >= kPropertiesFrom) {
    client.properties(
        {{"application.name", name}, {"application.process.id", std::to_string(::getpid())}});
  } else {
    client.string(name);
  }
  const auto named =
      ask(setClientName, client, std::chrono::milliseconds(millisecondsUntil(until)));
  // A refused name fails the whole handshake, so open() hands out only connections that have
  // completed both steps.
  return named && named->command == reply;
}

// Returns the tag its answer will carry, or 0 when the connection is lost.
std::uint32_t SoundServerWire::send(Command command, const WireTags& body) {
  return post(command, body, false);
}

std::uint32_t SoundServerWire::post(Command command, const WireTags& body, bool withCredentials) {
  const std::uint32_t tag = nextTag_++;
  // Starting over at 1 also skips 0, which stands for a failed write.
  if (nextTag_ == 0xFFFFFFFFu) nextTag_ = 1;  // the events' tag is never a reply's
  const std::string bytes = WireTags().u32(command).u32(tag).bytes() + body.bytes();
  std::string frame;
  // Counts the command, tag and body but not the descriptor: with one u32 as body that is 5 + 5 +
  // 5 = 15, and 35 bytes go out.
  putU32(frame, static_cast<std::uint32_t>(bytes.size()));
  putU32(frame, kPacketChannel);
  putU32(frame, 0);  // offset, high and low: none for a packet
  putU32(frame, 0);
  putU32(frame, 0);  // flags
  return write(frame + bytes, withCredentials) ? tag : 0;
}

bool SoundServerWire::write(const std::string& packet, bool withCredentials) {
  std::size_t done = 0;
  // Bounds the whole packet, however many pieces it is sent in.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < packet.size() && !lost_) {
    iovec part{const_cast<char*>(packet.data() + done), packet.size() - done};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    // Only the first piece carries the credentials; a later piece of the same packet goes without.
    if (withCredentials && done == 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_CREDENTIALS;
      header->cmsg_len = CMSG_LEN(sizeof(ucred));
      // The kernel checks these against the sending process, so they have to be its real ids.
      const ucred own{::getpid(), ::getuid(), ::getgid()};
      std::memcpy(CMSG_DATA(header), &own, sizeof own);
    }
    // MSG_NOSIGNAL turns a connection closed by the server into an error here instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_, POLLOUT, until)) {
      continue;
    } else {
      // Also reached when the wait above times out. Part of the packet may be out already, and
      // anything sent after it would be taken for its rest, so the connection is given up.
      lost_ = true;
    }
  }
  return !lost_;
}

bool SoundServerWire::readExactly(char* into, std::size_t n,
                                  std::chrono::steady_clock::time_point until, int stopFd) {
  std::size_t done = 0;
  while (done < n && !lost_) {
    // Reads before it waits, so bytes already here are returned even with no time left or a stop
    // pending.
    const ssize_t got = ::read(fd_, into + done, n - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      lost_ = true;  // the server closed the connection
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd_, POLLIN, until, stopFd)) {
        if (done > 0) lost_ = true;  // cut inside a frame: what follows cannot be read
        return false;
      }
    } else {
      lost_ = true;
    }
  }
  // False with lost_ unset means that not one byte was taken before the timeout or stop: the
  // stream is still at a frame's start and can be read again later.
  return done == n;
}

// Returns the next control packet, whoever it is for. After nullopt, lost_ tells a broken
// connection from a mere timeout or stop. The limit covers the wait for a frame's start and is
// counted anew after an audio frame.
std::optional<SoundServerWire::Packet> SoundServerWire::read(std::chrono::milliseconds limit,
                                                             int stopFd) {
  for (;;) {
    std::array<char, kDescriptorLength> descriptor{};
    if (!readExactly(descriptor.data(), descriptor.size(), std::chrono::steady_clock::now() + limit,
                     stopFd))
      return std::nullopt;
    const std::uint32_t length = getU32(descriptor.data());
    const std::uint32_t channel = getU32(descriptor.data() + 4);
    // Checked before the payload is allocated, as the length could otherwise ask for up to 4 GiB.
    if (length > kLargestFrame) {
      lost_ = true;
      return std::nullopt;
    }
    // Once a frame has begun, its rest follows: a stop waits for it, or the stream would
    // be cut inside a frame.
    std::string payload(length, '\0');
    if (!readExactly(payload.data(), length, std::chrono::steady_clock::now() + kFrameRest, -1)) {
      lost_ = true;
      return std::nullopt;
    }
    if (channel != kPacketChannel) continue;  // audio for a stream: none is opened here
    WireReader reader(payload);
    const auto command = reader.u32();
    const auto tag = reader.u32();
    if (!command || !tag) {
      lost_ = true;
      return std::nullopt;
    }
    // Each is a tag byte and four bytes, 2 * 5 = 10; the body starts after them.
    const std::size_t head = 10;  // two tagged u32 values
    return Packet{*command, *tag, payload.substr(head)};
  }
}

// Returns the server's answer, be it a reply or an error, so callers must look at the command.
// Packets with another tag, such as events or the late answer to an earlier question, are read and
// dropped.
std::optional<SoundServerWire::Packet> SoundServerWire::ask(Command command, const WireTags& body,
                                                            std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const std::uint32_t tag = send(command, body);
  if (tag == 0) return std::nullopt;
  while (auto packet = read(std::chrono::milliseconds(millisecondsUntil(until)))) {
    if (packet->tag == tag && (packet->command == reply || packet->command == error)) return packet;
  }
  return std::nullopt;
}

std::optional<std::string> SoundServerWire::defaultSourceName(std::chrono::milliseconds limit) {
  const auto info = ask(getServerInfo, WireTags(), limit);
  if (!info || info->command != reply) return std::nullopt;
  WireReader reader(info->body);
  // Package name and version, user and host name, sample format, default sink: then the
  // default source.
  for (int i = 0; i < 6; ++i) {
    if (!reader.skip()) return std::nullopt;
  }
  const auto name = reader.string();
  // A null or empty name means there is no default source, and is reported like a failed query.
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  return **name;
}

std::optional<SoundServerWire::Source> SoundServerWire::source(std::optional<std::uint32_t> index,
                                                               const std::string& name,
                                                               std::chrono::milliseconds limit) {
  WireTags question;
  if (index) {
    // The server expects both an index and a name; the one not used is sent as "no index" or as a
    // null string.
    question.u32(*index).nullString();
  } else {
    question.u32(kNoIndex).string(name);
  }
  const auto info = ask(getSourceInfo, question, limit);
  if (!info) return std::nullopt;
  // An error is still an answer, so it gives a Source, while nullopt is kept for no answer or one
  // that cannot be read.
  if (info->command != reply) return Source{false, false, std::nullopt};
  WireReader reader(info->body);
  // Index, name, description, sample format, channel map, owner module, volume, mute.
  for (int i = 0; i < 8; ++i) {
    if (!reader.skip()) return std::nullopt;
  }
  const auto monitorOf = reader.u32();
  if (!monitorOf) return std::nullopt;
  Source source;
  source.monitor = *monitorOf != kNoIndex;
  // Then the monitored sink's name, latency, driver, flags, properties, configured latency
  // and base volume (from version 15): then the state, 0 while something records.
  if (version_ >= 15) {
    for (int i = 0; i < 7; ++i) {
      if (!reader.skip()) return std::nullopt;
    }
    const auto state = reader.u32();
    if (!state) return std::nullopt;
    // Left at its default with a server older than version 15, whose state is not read.
    source.running = *state == 0;
  }
  return source;
}

// Records follow one another with no length or separator, so each must be read to its exact number
// of values or the next would start in the wrong place. Version 32 has 11 + 1 + 1 + 5 = 18 values,
// version 13 has 12. One malformed record discards the whole list.
std::optional<std::vector<SoundServerWire::RecordingStream>> SoundServerWire::recordingStreams(
    std::chrono::milliseconds limit) {
  const auto list = ask(getSourceOutputInfoList, WireTags(), limit);
  if (!list || list->command != reply) return std::nullopt;
  // Each stream's record holds a set number of values for the version spoken.
  const int fields =
      11 + (version_ >= 13 ? 1 : 0) + (version_ >= 19 ? 1 : 0) + (version_ >= 22 ? 5 : 0);
  std::vector<RecordingStream> streams;
  WireReader reader(list->body);
  while (!reader.atEnd()) {
    RecordingStream stream;
    // Index, name, owner module: then the client and the source.
    if (!reader.skip() || !reader.skip() || !reader.skip()) return std::nullopt;
    const auto client = reader.u32();
    const auto source = reader.u32();
    if (!client || !source) return std::nullopt;
    // A stream of no client was made by a module inside the server.
    stream.moduleOwned = *client == kNoIndex;
    stream.source = *source;
    // Values consumed so far: the three skipped, the client and the source. It must keep step with
    // the reader, as the last loop relies on it.
    int read = 5;
    // Sample format, channel map, two latencies, resampler, driver.
    for (; read < 11; ++read) {
      if (!reader.skip()) return std::nullopt;
    }
    if (version_ >= 13) {
      auto properties = reader.properties();
      if (!properties) return std::nullopt;
      stream.properties = std::move(*properties);
      ++read;
    }
    if (version_ >= 19) {
      const auto corked = reader.boolean();
      if (!corked) return std::nullopt;
      stream.corked = *corked;
      ++read;
    }
    // Whatever the newer versions add after the corked flag: at version 32, 13 values are read by
    // now and 5 remain.
    for (; read < fields; ++read) {
      if (!reader.skip()) return std::nullopt;
    }
    streams.push_back(std::move(stream));
  }
  if (reader.failed()) return std::nullopt;
  return streams;
}

}  // namespace lumo
