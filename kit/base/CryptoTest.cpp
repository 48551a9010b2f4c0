#include "kit/base/Crypto.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

extern char** environ;

namespace lumo::crypto {
namespace {

Bytes fromHex(std::string_view hexText) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
    out.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hexText.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// OpenSSL sets itself up once per process, so these cases run in a process of their own,
// started by the test below with the set-up to use; run alone, it does nothing.
TEST(CryptoStart, CaseInAProcessOfItsOwn) {
  const char* mode = std::getenv("LUMO_CRYPTO_START_CASE");
  if (mode == nullptr)
    GTEST_SKIP() << "started by CryptoStart.TheSystemsConfigurationChangesNothing";
  if (std::string(mode) == "lean") startWithoutConfigOrErrorTexts();
  bool right = false;
  try {
    const Bytes key = randomBytes(32);
    right =
        sha256Hex("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" &&
        aesGcmOpen(key, aesGcmSeal(key, "sealed")) == std::optional<std::string>("sealed");
  } catch (const Error&) {
  }
  std::_Exit(right ? 0 : 3);
}

// A system configuration that would refuse every algorithm of the default provider leaves
// the assistant's hashing, random bytes and sealing as they are.
TEST(CryptoStart, TheSystemsConfigurationChangesNothing) {
  test::TempDir tmp;
  const auto config = tmp.path() / "openssl.cnf";
  writeFileAtomically(config,
                      "openssl_conf = init\n[init]\nalg_section = algorithms\n"
                      "[algorithms]\ndefault_properties = fips=yes\n");
  const auto run = [&](const std::string& mode) {
    std::string self = "/proc/self/exe",
                filter = "--gtest_filter=CryptoStart.CaseInAProcessOfItsOwn";
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env = {"LUMO_CRYPTO_START_CASE=" + mode,
                                    "OPENSSL_CONF=" + config.string()};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string(*e).starts_with("OPENSSL_CONF=")) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("defaults"), 3);  // the file is in force where OpenSSL reads it
  EXPECT_EQ(run("lean"), 0);
}

TEST(Crypto, Sha256KnownVectors) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(sha256("abc")), sha256Hex("abc"));
  EXPECT_EQ(hex({0x00, 0x0f, 0xab, 0xff}), "000fabff");
  EXPECT_EQ(toString(toBytes(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST(Crypto, HmacSha256KnownVectors) {
  struct Case {
    Bytes key;
    std::string data, mac;
  };
  const std::vector<Case> cases = {
      {Bytes(20, 0x0b), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {toBytes("Jefe"), "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
  };
  for (const auto& c : cases) EXPECT_EQ(hmacSha256Hex(c.key, c.data), c.mac) << c.data;
  EXPECT_EQ(hmacSha256Hex({}, "x").size(), 64u);
}

TEST(Crypto, Base64RoundTripsAndRejectsBadInput) {
  struct Case {
    std::string plain, encoded;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(base64Encode(toBytes(c.plain)), c.encoded) << c.plain;
    EXPECT_EQ(base64Decode(c.encoded), toBytes(c.plain)) << c.encoded;
  }
  for (const std::string bad :
       {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_",
        "Z=g=", "Zm9v=", "Zm8==", "QQ=A", "Q=Q=", "QR==", "QUF=", "{\"a\"}"}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(Crypto, RandomBytesDiffer) {
  EXPECT_TRUE(randomBytes(0).empty());
  std::set<Bytes> seen;
  for (int i = 0; i < 8; ++i) seen.insert(randomBytes(16));
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Crypto, AesGcmRoundTripAndTamperDetection) {
  const Bytes key = randomBytes(32);
  const std::vector<std::string> plaintexts = {"", "hello", std::string(100000, 'z'),
                                               std::string("bin\0\xFF", 5)};
  for (const auto& plain : plaintexts) {
    const Bytes box = aesGcmSeal(key, plain);
    ASSERT_EQ(box.size(), 12 + plain.size() + 16);
    EXPECT_EQ(aesGcmOpen(key, box), plain);
    EXPECT_NE(aesGcmSeal(key, plain), box) << "a fresh nonce per seal";
  }

  const Bytes box = aesGcmSeal(key, "meet at noon");
  for (std::size_t i : {std::size_t{0}, std::size_t{11}, std::size_t{12}, box.size() - 1}) {
    Bytes altered = box;
    altered[i] ^= 0x01;
    EXPECT_EQ(aesGcmOpen(key, altered), std::nullopt) << "byte " << i;
  }
  EXPECT_EQ(aesGcmOpen(randomBytes(32), box), std::nullopt);
  EXPECT_EQ(aesGcmOpen(key, Bytes(box.begin(), box.begin() + 27)), std::nullopt);
  EXPECT_EQ(aesGcmOpen(key, Bytes(box.begin(), box.end() - 1)), std::nullopt);
  EXPECT_EQ(aesGcmOpen(Bytes(16, 1), box), std::nullopt);
  EXPECT_EQ(aesGcmOpen(Bytes(20, 1), box), std::nullopt);
  EXPECT_THROW(aesGcmSeal(Bytes(20, 1), "x"), Error);
}

TEST(Crypto, AesGcmTakesHandStoredShorterKeys) {
  for (std::size_t size : {16u, 24u}) {
    const Bytes key = randomBytes(size);
    const Bytes box = aesGcmSeal(key, "ledger line");
    EXPECT_EQ(aesGcmOpen(key, box), "ledger line") << size;
    EXPECT_EQ(aesGcmOpen(randomBytes(32), box), std::nullopt) << size;
  }
}

TEST(Crypto, Ed25519VerifiesAFixedSignature) {
  // Made with: openssl genpkey -algorithm ed25519; openssl pkeyutl -sign -rawin.
  const Bytes publicKey =
      fromHex("b35b18d838d853bbbaa84a3a3b7e2b8741a8f1a4854af23f7b8557f796e9f2ef");
  const Bytes signature = fromHex(
      "6525f3ee068e2cbfd1efa7759a46188644a7f57587decae5ad3afd5443ef3015"
      "82d95eecda68798240deba07536264df18c245f287f96dcead00fafe5c34dd08");
  const std::string message = "lumo update manifest v1";
  EXPECT_TRUE(ed25519Verify(publicKey, message, signature));

  EXPECT_FALSE(ed25519Verify(publicKey, "lumo update manifest v2", signature));
  Bytes badSignature = signature;
  badSignature[10] ^= 0x40;
  EXPECT_FALSE(ed25519Verify(publicKey, message, badSignature));
  Bytes otherKey = publicKey;
  otherKey[0] ^= 0x01;
  EXPECT_FALSE(ed25519Verify(otherKey, message, signature));
  EXPECT_FALSE(ed25519Verify(Bytes(publicKey.begin(), publicKey.end() - 1), message, signature));
  EXPECT_FALSE(ed25519Verify(publicKey, message, Bytes(signature.begin(), signature.end() - 1)));
}

TEST(Crypto, Ed25519GeneratedPairsSignWhatTheyVerify) {
  const auto pair = ed25519Generate();
  const auto other = ed25519Generate();
  EXPECT_NE(pair.publicKey, other.publicKey);
  EXPECT_TRUE(ed25519IsPublicKey(pair.publicKey));
  EXPECT_FALSE(ed25519IsPublicKey(Bytes(31)));

  const std::string manifest = R"({"version":"9.9.9","url":"https://example.org/d"})";
  const auto signature = ed25519Sign(pair.privateKey, manifest);
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_EQ(signature, ed25519Sign(pair.privateKey, manifest));  // deterministic
  EXPECT_TRUE(ed25519Verify(pair.publicKey, manifest, signature));
  EXPECT_FALSE(ed25519Verify(other.publicKey, manifest, signature));
  EXPECT_FALSE(ed25519Verify(pair.publicKey, manifest + " ", signature));
  EXPECT_THROW(ed25519Sign(Bytes(16), manifest), Error);
}

}  // namespace
}  // namespace lumo::crypto
