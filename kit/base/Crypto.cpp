/*
 * Wraps OpenSSL in free functions over byte vectors, with hand-written hex and base64 beside them.
 * Each function that calls into OpenSSL first goes through ensureStarted, so the one-time setup
 * uses the same options whichever function comes first. Functions that produce something through
 * OpenSSL (hashes, random bytes, boxes, keys, signatures) throw Error on failure, while those that
 * judge given input (decoding, opening, verifying) answer nullopt or false. Sealing and opening
 * share one byte layout and one choice of cipher by key size. Apart from constants, the setup flag
 * is the only state kept between calls.
 */
#include "kit/base/Crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "kit/base/Error.hpp"

namespace lumo::crypto {
namespace {

// These deleters let unique_ptr own the OpenSSL objects, so the early returns and throws below
// release them too.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The two sizes fix the stored layout, nonce first and tag last. Changing either would make boxes
// sealed earlier fail to open.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// EVP lengths are ints; larger inputs go through in slices.
constexpr std::size_t kSlice = 1 << 30;

const unsigned char* bytesOf(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A character's position is its 6-bit value. The decode table is built from this same array, so
// both directions stay in step.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every journal line goes through the decoder, so it is a table lookup per character.
struct DecodeTable {
  // Holds -1 for a byte outside the alphabet, '=' included. The type is signed so that OR-ing
  // several values gives a negative number as soon as one of them is invalid.
  std::int8_t value[256];
  constexpr DecodeTable() : value() {
    for (auto& v : value) v = -1;
    // Stops at 64, leaving out the array's terminating NUL, which must stay invalid.
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
};
constexpr DecodeTable kDecode;

// Once per process; the later calls cost a load of a flag.
void ensureStarted() {
  // A function-local static is initialised once even when several threads arrive together; the
  // others wait until it is done.
  static const bool started = OPENSSL_init_crypto(
      OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  (void)started;
}

// The key length alone picks the AES variant. Null means an unusable size, which sealing turns
// into a throw and opening into nullopt.
const EVP_CIPHER* gcmCipherFor(std::size_t keySize) {
  switch (keySize) {
    case 16:
      return EVP_aes_128_gcm();
    case 24:
      return EVP_aes_192_gcm();
    case 32:
      return EVP_aes_256_gcm();
    default:
      return nullptr;
  }
}

}  // namespace

void startLean() { ensureStarted(); }

Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string toString(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes sha256(std::string_view data) {
  ensureStarted();
  Bytes out(32);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw Error("sha256 failed");
  }
  return out;
}

std::string sha256Hex(std::string_view data) { return hex(sha256(data)); }

std::string hmacSha256Hex(const Bytes& key, std::string_view data) {
  ensureStarted();
  // Room for the largest digest OpenSSL makes, cut down to the length reported (32 bytes here)
  // before it is turned into hex.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  // OpenSSL refuses a null key pointer even for an empty key. The one-shot HMAC(), not
  // EVP_Q_mac: the latter fetched a MAC that freed a pointer it did not own on this
  // system's OpenSSL 3.0 when a key had been made earlier in the process.
  static const unsigned char kNoKey = 0;
  if (!HMAC(EVP_sha256(), key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()),
            bytesOf(data), data.size(), out.data(), &length)) {
    throw Error("hmac-sha256 failed");
  }
  out.resize(length);
  return hex(out);
}

std::string hex(const Bytes& b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
  for (const auto byte : b) {
    // High half first, and both digits are written even when zero: 0x0f becomes "0f".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::string base64Encode(const Bytes& b) {
  return base64Encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string base64Encode(std::string_view data) {
  const auto* in = bytesOf(data);
  const std::size_t n = data.size();
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8. As
  // the string is prefilled with '=', the tail below only writes the characters that carry data.
  std::string out((n + 2) / 3 * 4, '=');
  // Through a plain pointer: stores through the string's operator[] may alias its own
  // fields, which keeps the compiler from holding anything in registers.
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit indexes. "foo" is 0x666F6F,
    // which gives 25, 38, 61 and 47, so "Zm9v".
    const std::uint32_t v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[v >> 12 & 63];
    o[2] = kAlphabet[v >> 6 & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  if (i < n) {
    // One or two bytes are left, and the missing ones count as zero. "f" gives 0x660000, indexes
    // 25 and 32, so "Zg" followed by the two prefilled '='.
    const std::uint32_t v = in[i] << 16 | (i + 1 < n ? in[i + 1] << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[v >> 12 & 63];
    if (i + 1 < n) o[2] = kAlphabet[v >> 6 & 63];
  }
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Non-empty text has at least four characters here, so looking at the second-last is in bounds.
  // A '=' anywhere but in this final run is looked up like any other character and refused.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // The exact result size: "Zg==" gives 4 / 4 * 3 - 2 = 1 byte.
  Bytes out(text.size() / 4 * 3 - padding);
  const auto* in = bytesOf(text);
  // A padded last group is held back from the loop, where its '=' would be refused.
  const std::size_t full = text.size() - (padding ? 4 : 0);
  std::size_t o = 0;
  for (std::size_t i = 0; i < full; i += 4) {
    const int a = kDecode.value[in[i]], b = kDecode.value[in[i + 1]], c = kDecode.value[in[i + 2]],
              d = kDecode.value[in[i + 3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    const auto v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    out[o++] = static_cast<std::uint8_t>(v >> 16);
    out[o++] = static_cast<std::uint8_t>(v >> 8);
    out[o++] = static_cast<std::uint8_t>(v);
  }
  if (padding) {
    const std::size_t i = full;
    const int a = kDecode.value[in[i]], b = kDecode.value[in[i + 1]];
    // With two padding characters this position is known to be '=', so it counts as zero bits
    // instead of being looked up.
    const int c = padding == 1 ? kDecode.value[in[i + 2]] : 0;
    if ((a | b | c) < 0) return std::nullopt;
    // Canonical form only: the bits the padding stands for must be zero.
    if (padding == 2 ? (b & 15) != 0 : (c & 3) != 0) return std::nullopt;
    // The leftover bits are zero by now: "QQ==" has b = 16 and passes, while "QR==" has b = 17 and
    // was refused above.
    const auto v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    out[o++] = static_cast<std::uint8_t>(v >> 16);
    if (padding == 1) out[o++] = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

Bytes randomBytes(std::size_t count) {
  ensureStarted();
  Bytes out(count);
  // RAND_bytes takes its length as an int, hence the slices. A count of zero skips the loop and
  // gives an empty vector.
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, kSlice);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) {
      throw Error("random generator failed");
    }
    done += n;
  }
  return out;
}

Bytes aesGcmSeal(const Bytes& key, std::string_view plaintext) {
  ensureStarted();
  const EVP_CIPHER* cipher = gcmCipherFor(key.size());
  if (!cipher) throw Error("AES-GCM needs a 16, 24 or 32-byte key");
  // GCM loses both secrecy and tamper detection when a nonce repeats under one key, so it is drawn
  // here and not taken from the caller.
  const Bytes nonce = randomBytes(kNonceSize);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nonce.data()) != 1) {
    throw Error("AES-GCM setup failed");
  }
  // GCM adds no padding, so the size is known up front: 5 bytes of text make a box of 12 + 5 + 16
  // = 33.
  Bytes out(kNonceSize + plaintext.size() + kTagSize);
  std::copy(nonce.begin(), nonce.end(), out.begin());
  std::size_t written = kNonceSize;
  for (std::size_t done = 0; done < plaintext.size();) {
    const std::size_t n = std::min(plaintext.size() - done, kSlice);
    int length = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + written, &length, bytesOf(plaintext) + done,
                          static_cast<int>(n)) != 1) {
      throw Error("AES-GCM encryption failed");
    }
    written += static_cast<std::size_t>(length);
    done += n;
  }
  int length = 0;
  // The order matters, as the tag exists only once encryption is finished. Finishing adds no bytes
  // in GCM, so the tag lands right behind the ciphertext. An empty text skips the loop above and
  // still gets a tag.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + written + length) != 1) {
    throw Error("AES-GCM encryption failed");
  }
  return out;
}

std::optional<std::string> aesGcmOpen(const Bytes& key, const Bytes& combined) {
  ensureStarted();
  const EVP_CIPHER* gcm = gcmCipherFor(key.size());
  // The smallest box, a sealed empty text, has 28 bytes. With fewer, the unsigned subtraction
  // below would wrap around.
  if (!gcm || combined.size() < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t cipherSize = combined.size() - kNonceSize - kTagSize;
  const unsigned char* cipher = combined.data() + kNonceSize;
  // Copied because the control call that sets the tag takes a non-const pointer.
  Bytes tag(combined.end() - kTagSize, combined.end());

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), gcm, nullptr, key.data(), combined.data()) != 1) {
    return std::nullopt;
  }
  std::string out(cipherSize, '\0');
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  std::size_t written = 0;
  // What this loop writes is not yet authenticated. It must not leave the function before the
  // final step below has accepted the tag.
  for (std::size_t done = 0; done < cipherSize;) {
    const std::size_t n = std::min(cipherSize - done, kSlice);
    int length = 0;
    if (EVP_DecryptUpdate(ctx.get(), plain + written, &length, cipher + done,
                          static_cast<int>(n)) != 1) {
      return std::nullopt;
    }
    written += static_cast<std::size_t>(length);
    done += n;
  }
  int length = 0;
  // The expected tag has to be set before the final call, which compares it with the one computed
  // over the ciphertext. A wrong key and a change to nonce, ciphertext or tag all end here, and
  // the caller can't tell them apart.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain + written, &length) != 1) {
    return std::nullopt;
  }
  out.resize(written + static_cast<std::size_t>(length));
  return out;
}

bool ed25519Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
  ensureStarted();
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing. It also needs the whole message in
  // one call, so there is no slicing here.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Only 1 means a match. OpenSSL reports a mismatch or an error with other values, some of them
  // negative, which would read as true in a plain test.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), bytesOf(message),
                          message.size()) == 1;
}

bool ed25519IsPublicKey(const Bytes& publicKey) {
  ensureStarted();
  if (publicKey.size() != 32) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  // The key object is made just to see whether OpenSSL takes the bytes, and is freed on return.
  return key != nullptr;
}

Ed25519KeyPair ed25519Generate() {
  ensureStarted();
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
  // Key generation hands ownership over through this raw pointer, so it is wrapped right after,
  // before the exports that may throw.
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    throw Error("ed25519 key generation failed");
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
  Ed25519KeyPair pair{Bytes(32), Bytes(32)};
  // The lengths go in as buffer room and come back as bytes written, hence the comparison with 32
  // afterwards.
  std::size_t privateLength = 32, publicLength = 32;
  if (EVP_PKEY_get_raw_private_key(key.get(), pair.privateKey.data(), &privateLength) != 1 ||
      EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &publicLength) != 1 ||
      privateLength != 32 || publicLength != 32) {
    throw Error("ed25519 key export failed");
  }
  return pair;
}

Bytes ed25519Sign(const Bytes& privateKey, std::string_view message) {
  ensureStarted();
  if (privateKey.size() != 32) throw Error("ed25519 signing needs a 32-byte private key");
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  Bytes signature(64);
  // Also room going in and bytes written coming out; anything but 64 is treated as a failure.
  std::size_t length = signature.size();
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &length, bytesOf(message), message.size()) != 1 ||
      length != 64) {
    throw Error("ed25519 signing failed");
  }
  return signature;
}

}  // namespace lumo::crypto
