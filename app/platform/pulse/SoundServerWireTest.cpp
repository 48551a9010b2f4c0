#include "app/platform/pulse/SoundServerWire.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "app/platform/pulse/test/SoundServer.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// Sets an environment variable for the test's length, or clears it (null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SoundServerWire, FindsTheServerWhereLibpulseLooksForIt) {
  struct Case {
    std::string server;
    const char* pulseServer;
    const char* runtimePath;
    std::vector<std::string> addresses;
  };
  const std::vector<Case> cases = {
      {"unix:/a/native", nullptr, nullptr, {"unix:/a/native"}},
      {"/a/native", nullptr, nullptr, {"unix:/a/native"}},
      {"{0123abcd}unix:/a/native tcp:host:4000 host2",
       nullptr,
       nullptr,
       {"unix:/a/native", "tcp:host:4000", "host2"}},
      {"", "unix:/from/env", nullptr, {"unix:/from/env"}},
      {"unix:/given", "unix:/from/env", nullptr, {"unix:/given"}},
      {"", nullptr, "/run/pa", {"unix:/run/pa/native", "unix:/var/run/pulse/native"}},
      {"", nullptr, nullptr, {"unix:/xdg/pulse/native", "unix:/var/run/pulse/native"}},
  };
  ScopedEnv xdg("XDG_RUNTIME_DIR", "/xdg");
  for (const auto& c : cases) {
    ScopedEnv server("PULSE_SERVER", c.pulseServer);
    ScopedEnv runtime("PULSE_RUNTIME_PATH", c.runtimePath);
    EXPECT_EQ(SoundServerWire::addresses(c.server), c.addresses) << c.server;
  }
}

// A desktop's server admits only its own user, by the credentials of the connecting
// process; no cookie is needed on a local socket.
TEST(SoundServerWire, ALocalServerThatAdmitsNoStrangersTakesTheUsersOwnProcess) {
  test::TempDir tmp;
  test::SoundServer server(tmp.path() / "pulse", test::callLayout(), /*anonymous=*/false);
  if (!server.ready()) GTEST_SKIP() << "pulseaudio does not start here";
  ScopedEnv home("HOME", tmp.path().c_str());  // no cookie to fall back on
  ScopedEnv config("XDG_CONFIG_HOME", tmp.path().c_str());
  const auto wire = SoundServerWire::open(server.server(), "wire test", std::chrono::seconds(5));
  ASSERT_TRUE(wire);
  EXPECT_GE(wire->version(), 22u);
  EXPECT_EQ(wire->defaultSourceName(std::chrono::seconds(5)), "lumo_mic");
  const auto mic = wire->source(std::nullopt, "lumo_mic", std::chrono::seconds(5));
  ASSERT_TRUE(mic);
  EXPECT_TRUE(mic->exists);
  EXPECT_FALSE(mic->monitor);
  const auto monitor = wire->source(std::nullopt, "lumo_speakers.monitor", std::chrono::seconds(5));
  ASSERT_TRUE(monitor);
  EXPECT_TRUE(monitor->monitor);
  const auto none = wire->source(std::nullopt, "no_such_source", std::chrono::seconds(5));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->exists);
}

// Something else on the socket: one that never answers, one that closes at once, one that
// answers with a frame no server sends. Each is left within the limit, with no connection.
TEST(SoundServerWire, APeerThatDoesNotSpeakTheProtocolIsLeftWithinTheLimit) {
  // A socket's path must fit its address (108 bytes): a short folder of its own.
  char folder[] = "/tmp/lumo-wire-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  struct Case {
    const char* name;
    std::string reply;  // sent after the first bytes come; "-" closes at once
  };
  const std::string hugeFrame("\x7f\xff\xff\xff\xff\xff\xff\xff", 8);
  const std::vector<Case> cases = {
      {"silent", ""}, {"closes", "-"}, {"huge frame", hugeFrame + std::string(12, '\0')}};
  for (const auto& c : cases) {
    const std::string path = std::string(folder) + "/" + std::to_string(&c - cases.data());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The peer gives up waiting too, so a test that never connects still ends.
    const timeval wait{5, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread peer([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[512];
      if (c.reply != "-" && ::read(fd, buffer, sizeof buffer) > 0 && !c.reply.empty())
        (void)!::write(fd, c.reply.data(), c.reply.size());
      if (c.reply.empty()) std::this_thread::sleep_for(std::chrono::seconds(3));
      ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    const auto wire = SoundServerWire::open("unix:" + path, "wire test", std::chrono::seconds(1));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(wire) << c.name;
    EXPECT_LT(took, std::chrono::seconds(3)) << c.name;
    peer.join();
    ::close(listener);
    ::unlink(path.c_str());
  }
  ::rmdir(folder);
}

}  // namespace
}  // namespace lumo
