#include "app/platform/keyring/Keyring.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "app/platform/keyring/KeyringWire.hpp"
#include "app/platform/keyring/test/TestKeyring.hpp"

namespace lumo {
namespace {

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::keyringAvailableForTests()) GTEST_SKIP() << test::kKeyringSkipMessage;
  }
  Keyring keyring_{test::uniqueTestService()};
};

TEST_F(KeyringTest, ReadsBackWhatItWroteAndReplacesIt) {
  ASSERT_TRUE(keyring_.write("journal-encryption-key", "first secret"));
  auto read = keyring_.read("journal-encryption-key");
  ASSERT_EQ(read.outcome, KeyringRead::Outcome::found) << read.reason;
  EXPECT_EQ(read.secret, "first secret");

  ASSERT_TRUE(keyring_.write("journal-encryption-key", "second secret"));
  EXPECT_EQ(keyring_.read("journal-encryption-key").secret, "second secret");

  // Accounts of one service are separate items.
  EXPECT_EQ(keyring_.read("egress-ledger-key").outcome, KeyringRead::Outcome::notFound);

  ASSERT_TRUE(keyring_.remove("journal-encryption-key"));
  EXPECT_EQ(keyring_.read("journal-encryption-key").outcome, KeyringRead::Outcome::notFound);
  EXPECT_TRUE(keyring_.remove("journal-encryption-key"));
}

TEST_F(KeyringTest, AnItemInALockedCollectionIsUnavailableNotMissing) {
  const std::string error =
      test::storeInLockedCollection(keyring_.service(), "journal-encryption-key", "stored key");
  ASSERT_EQ(error, "");

  const auto read = keyring_.read("journal-encryption-key");
  EXPECT_EQ(read.outcome, KeyringRead::Outcome::unavailable);
  EXPECT_NE(read.reason.find("locked"), std::string::npos) << read.reason;
}

// Runs the probe program with the given environment prefix and returns its output.
std::string runProbe(const std::string& envPrefix, const std::string& service) {
  const std::string command =
      envPrefix + " '" LUMO_KEYRING_PROBE "' '" + service + "' journal-encryption-key";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  ::pclose(pipe);
  return output;
}

TEST(KeyringWithoutService, ReadsAsUnavailableWhenNoBusAnswers) {
  const std::string output = runProbe(
      "env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumo-bus DISPLAY=", "mx.tovel.lumo");
  EXPECT_EQ(output.rfind("unavailable\n", 0), 0u) << output;
}

// The calls run in the helper: the calling process reads the keyring without ever mapping
// libsecret (nor the libgcrypt and GIO set-up it brings).
TEST(KeyringOutOfProcess, AReadLeavesNoSecretServiceLibraryInTheCaller) {
  if (!test::keyringAvailableForTests()) GTEST_SKIP() << test::kKeyringSkipMessage;
  const std::string output = runProbe("env", test::uniqueTestService());
  EXPECT_EQ(output, "notFound\nlibsecret not mapped\n");
}

// A helper that is missing, dies, hangs, or says something that is no answer gives no answer:
// a read is unavailable (never "not found", which would mint a new key over a stored
// one) and a write, removal or unlock is not confirmed.
TEST(KeyringOutOfProcess, NoAnswerFromTheHelperIsNeverNotFound) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("lumo-keyring-helpers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto script = [&](const std::string& name, const std::string& body) {
    const auto path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path.string();
  };
  struct Case {
    std::string helper, why;
  };
  const std::vector<Case> cases = {
      {(folder / "missing").string(), "not installed"},
      {script("dies", "kill -KILL $$"), "without an answer"},
      {script("fails", "printf n; exit 1"), "without an answer"},
      {script("silent", "exit 0"), "no readable answer"},
      {script("garbled", "printf x"), "no readable answer"},
      {script("chatty", "printf 'n and more'"), "no readable answer"},
      {script("confirms", "cat >/dev/null; printf 1"), "no readable answer"},
      // Stuck as on a keyring daemon or prompter that stopped answering.
      {script("hangs", "exec sleep 600"), "no answer within 2 s"},
  };
  const char* before = std::getenv("LUMO_KEYRING_HELPER");
  const std::string kept = before ? before : "";
  for (const auto& c : cases) {
    ::setenv("LUMO_KEYRING_HELPER", c.helper.c_str(), 1);
    const Keyring keyring("mx.tovel.lumo.test-none",
                          KeyringBounds{std::chrono::seconds(2), std::chrono::seconds(2)});
    const auto read = keyring.read("journal-encryption-key");
    EXPECT_EQ(read.outcome, KeyringRead::Outcome::unavailable) << c.helper;
    EXPECT_NE(read.reason.find(c.why), std::string::npos) << c.helper << ": " << read.reason;
    if (c.helper.find("confirms") != std::string::npos) continue;
    EXPECT_FALSE(keyring.write("journal-encryption-key", "secret")) << c.helper;
    EXPECT_FALSE(keyring.remove("journal-encryption-key")) << c.helper;
    EXPECT_FALSE(keyring.unlockDefault()) << c.helper;
  }
  before ? ::setenv("LUMO_KEYRING_HELPER", kept.c_str(), 1) : ::unsetenv("LUMO_KEYRING_HELPER");
  std::filesystem::remove_all(folder);
}

TEST(KeyringWire, AnswersReadBackAndAnythingElseIsRefused) {
  using Outcome = KeyringRead::Outcome;
  const std::vector<KeyringRead> reads = {
      {Outcome::found, "sk-ant-key", {}},
      {Outcome::found, std::string("\0\xff\n", 3), {}},
      {Outcome::found, "", {}},
      {Outcome::notFound, {}, {}},
      {Outcome::unavailable, {}, "the keyring holding the item is locked"},
  };
  for (const auto& r : reads) {
    const auto back = KeyringWire::parseRead(KeyringWire::readAnswer(r));
    ASSERT_TRUE(back) << r.secret << r.reason;
    EXPECT_EQ(back->outcome, r.outcome);
    EXPECT_EQ(back->secret, r.secret);
    EXPECT_EQ(back->reason, r.reason);
  }
  for (const std::string bad : {"", "x", "nn", "1", "F"})
    EXPECT_FALSE(KeyringWire::parseRead(bad)) << bad;
  EXPECT_FALSE(KeyringWire::parseRead("f" + std::string(KeyringWire::kMaxSecret + 1, 'a')));
  EXPECT_EQ(KeyringWire::parseDone(KeyringWire::doneAnswer(true)), true);
  EXPECT_EQ(KeyringWire::parseDone(KeyringWire::doneAnswer(false)), false);
  for (const std::string bad : {"", "2", "10", "f", "1\n"})
    EXPECT_FALSE(KeyringWire::parseDone(bad)) << bad;
}

}  // namespace
}  // namespace lumo
