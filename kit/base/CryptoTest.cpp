/*
 * Checks the crypto functions against fixed answers, by round trips, and with altered or badly
 * sized input that must be refused. The fixed answers catch a change of format that a round trip
 * would miss, because there both directions would change together. The tests share no state of
 * their own, only a helper that turns hex constants into bytes. The last test runs its cases in
 * child processes, because OpenSSL is set up once per process and the test is about that setup.
 */
#include "kit/base/Crypto.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kit/base/Error.hpp"

namespace lumo::crypto {
namespace {

// Takes two digits at a time, so "0fab" gives 0x0f and 0xab. An odd last digit is dropped without
// a word, so constants need an even length.
Bytes fromHex(std::string_view hexText) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
    out.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hexText.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

TEST(Crypto, Sha256KnownVectors) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes, this text and its padding (at least one byte, plus an 8-byte length) no longer
  // fit one 64-byte block, so a second block is hashed.
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(sha256("abc")), sha256Hex("abc"));
  // Small bytes must keep their leading zero, or the digits after them would shift.
  EXPECT_EQ(hex({0x00, 0x0f, 0xab, 0xff}), "000fabff");
  // The explicit length of 3 keeps the NUL inside the string; the conversions must carry it
  // through and not stop there.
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
  // An empty vector may have a null data pointer, so this checks that an empty key still gives a
  // MAC and no throw. 32 bytes make 64 hex digits.
  EXPECT_EQ(hmacSha256Hex({}, "x").size(), 64u);
}

TEST(Crypto, Base64RoundTripsAndRejectsBadInput) {
  struct Case {
    std::string plain, encoded;
  };
  // Lengths 0 to 6 cover each remainder modulo three, both in the first group and after a full
  // one. The bytes FB FF BF split into 62, 63, 62, 63 and so reach the last two characters of the
  // alphabet.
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
  // The refusals come from different checks: a length that is no multiple of four, '=' before the
  // end, characters outside the standard alphabet such as '-' and '_', and leftover bits that are
  // not zero. In "QUF=" the last character is 5, whose low two bits are 01.
  for (const std::string bad :
       {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_",
        "Z=g=", "Zm9v=", "Zm8==", "QQ=A", "Q=Q=", "QR==", "QUF=", "{\"a\"}"}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(Crypto, RandomBytesDiffer) {
  EXPECT_TRUE(randomBytes(0).empty());
  std::set<Bytes> seen;
  // The set drops duplicates, so its size shows whether any draw repeated. With 16 random bytes, a
  // repeat by chance is negligible.
  for (int i = 0; i < 8; ++i) seen.insert(randomBytes(16));
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Crypto, AesGcmRoundTripAndTamperDetection) {
  const Bytes key = randomBytes(32);
  // Covers a text that skips the encryption loop, a long one, and one with a NUL and a non-ASCII
  // byte, which must come back unchanged.
  const std::vector<std::string> plaintexts = {"", "hello", std::string(100000, 'z'),
                                               std::string("bin\0\xFF", 5)};
  for (const auto& plain : plaintexts) {
    const Bytes box = aesGcmSeal(key, plain);
    ASSERT_EQ(box.size(), 12 + plain.size() + 16);
    EXPECT_EQ(aesGcmOpen(key, box), plain);
    EXPECT_NE(aesGcmSeal(key, plain), box) << "a fresh nonce per seal";
  }

  const Bytes box = aesGcmSeal(key, "meet at noon");
  // The box has 12 + 12 + 16 = 40 bytes. Bytes 0 and 11 are the ends of the nonce, 12 is the first
  // of the ciphertext and 39 the last of the tag, so each part is altered at least once.
  for (std::size_t i : {std::size_t{0}, std::size_t{11}, std::size_t{12}, box.size() - 1}) {
    Bytes altered = box;
    altered[i] ^= 0x01;
    EXPECT_EQ(aesGcmOpen(key, altered), std::nullopt) << "byte " << i;
  }
  EXPECT_EQ(aesGcmOpen(randomBytes(32), box), std::nullopt);
  // 27 bytes is one short of the smallest box and fails the size check. The box cut by one byte on
  // the next line passes that check and fails on the tag.
  EXPECT_EQ(aesGcmOpen(key, Bytes(box.begin(), box.begin() + 27)), std::nullopt);
  EXPECT_EQ(aesGcmOpen(key, Bytes(box.begin(), box.end() - 1)), std::nullopt);
  // A 16-byte key is a usable size but the wrong key, while 20 bytes fits no AES variant. Opening
  // answers nullopt to both; only sealing throws for the unusable size.
  EXPECT_EQ(aesGcmOpen(Bytes(16, 1), box), std::nullopt);
  EXPECT_EQ(aesGcmOpen(Bytes(20, 1), box), std::nullopt);
  EXPECT_THROW(aesGcmSeal(Bytes(20, 1), "x"), Error);
}

TEST(Crypto, AesGcmTakesHandStoredShorterKeys) {
  for (std::size_t size : {16u, 24u}) {
    const Bytes key = randomBytes(size);
    const Bytes box = aesGcmSeal(key, "ledger line");
    EXPECT_EQ(aesGcmOpen(key, box), "ledger line") << size;
    // The box does not record its key size. A 32-byte key selects AES-256, and the tag then fails
    // to match.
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
  // Whether OpenSSL turns down the changed key or the signature just doesn't match, the answer has
  // to be false.
  otherKey[0] ^= 0x01;
  EXPECT_FALSE(ed25519Verify(otherKey, message, signature));
  // A 31-byte key and, on the next line, a 63-byte signature are turned away by the size check
  // before OpenSSL sees them.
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
  // The signature covers the exact bytes, so a single trailing space is enough to break it, even
  // where the JSON would mean the same.
  EXPECT_FALSE(ed25519Verify(pair.publicKey, manifest + " ", signature));
  EXPECT_THROW(ed25519Sign(Bytes(16), manifest), Error);
}

// Whatever OpenSSL configuration the machine or the environment names, hashing, sealing and
// random bytes keep working: a file that asks for a FIPS-only provider or names one that is
// not installed made every one of them fail, which stops the journal. Each case runs in a
// fresh process, as OpenSSL reads its configuration once, and starts OpenSSL through a
// different first call, since whichever comes first sets it up. Nothing touches OpenSSL
// before the case's statement: the child process runs this body again up to it.
TEST(CryptoDeathTest, WorksWhateverOpenSslConfigurationTheMachineNames) {
  // This style runs the test binary afresh for each child. A plain fork would inherit an OpenSSL
  // already set up by the tests before this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Configuration {
    std::string name, text;
  };
  const std::vector<Configuration> configurations = {
      {"FIPS-only",
       "openssl_conf = init\n[init]\nalg_section = algorithms\n"
       "[algorithms]\ndefault_properties = fips=yes\n"},
      {"a provider not installed",
       "config_diagnostics = 1\nopenssl_conf = init\n[init]\nproviders = providers\n"
       "[providers]\nnowhere = nowhere_section\n[nowhere_section]\nactivate = 1\n"},
  };
  // AES-256-GCM under a zero key and nonce over 16 zero bytes, in the stored layout:
  // nonce, ciphertext, tag. A box sealed before any change must still open.
  const Bytes zeroKey(32, 0);
  const Bytes storedBox = fromHex(
      "000000000000000000000000"
      "cea7403d4d606b6e074ec5d3baf39d18"
      "d0d1c8a799996bf0265b98b5d48ab919");
  const Bytes publicKey =
      fromHex("b35b18d838d853bbbaa84a3a3b7e2b8741a8f1a4854af23f7b8557f796e9f2ef");
  struct FirstCall {
    std::string name;
    std::function<void()> call;
  };
  // One entry for each function that starts OpenSSL itself; a new one needs a line here to be
  // covered. The results are ignored, so the all-zero signature may well be refused: what counts
  // is that the call comes first and does not throw.
  const std::vector<FirstCall> firstCalls = {
      {"startLean", [] { startLean(); }},
      {"sha256", [] { sha256("x"); }},
      {"hmacSha256Hex", [&] { hmacSha256Hex(zeroKey, "x"); }},
      {"randomBytes", [] { randomBytes(4); }},
      {"aesGcmSeal", [&] { aesGcmSeal(zeroKey, "x"); }},
      {"aesGcmOpen", [&] { aesGcmOpen(zeroKey, storedBox); }},
      {"ed25519Verify", [&] { ed25519Verify(publicKey, "x", Bytes(64)); }},
      {"ed25519IsPublicKey", [&] { ed25519IsPublicKey(publicKey); }},
      {"ed25519Generate", [] { ed25519Generate(); }},
      {"ed25519Sign", [] { ed25519Sign(Bytes(32, 1), "x"); }},
  };
  for (const auto& configuration : configurations) {
    for (const auto& first : firstCalls) {
      // Two configurations times ten first calls make 20 children. The exit code carries the
      // verdict: 0 when everything worked, 1 for a wrong result or an Error, and 2 when the
      // configuration could not be written, so that a broken setup can't pass as a success.
      EXPECT_EXIT(
          {
            // In memory, so a child that ends at once leaves no file behind.
            const int fd = ::memfd_create("openssl.cnf", 0);
            const bool written =
                fd >= 0 && ::write(fd, configuration.text.data(), configuration.text.size()) ==
                               static_cast<ssize_t>(configuration.text.size());
            ::setenv("OPENSSL_CONF", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
            bool works = false;
            try {
              // Comes after the environment variable is set, because OpenSSL would look at it
              // during its first setup. The calls that follow then have to work with whatever
              // setup this one made.
              first.call();
              const Bytes key = randomBytes(32);
              const auto pair = ed25519Generate();
              // Fixed answers and the stored box show that the results are right, not merely that
              // the calls return. An Error thrown on the way leaves the flag false.
              works = sha256Hex("abc") ==
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" &&
                      hmacSha256Hex(toBytes("Jefe"), "what do ya want for nothing?") ==
                          "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" &&
                      aesGcmOpen(zeroKey, storedBox) == std::string(16, '\0') &&
                      aesGcmOpen(key, aesGcmSeal(key, "next line")) == "next line" &&
                      ed25519Verify(pair.publicKey, "m", ed25519Sign(pair.privateKey, "m"));
            } catch (const Error&) {
            }
            std::_Exit(!written ? 2 : works ? 0 : 1);
          },
          testing::ExitedWithCode(0), "")
          << configuration.name << ", first call " << first.name;
    }
  }
}

}  // namespace
}  // namespace lumo::crypto
