#include "kit/base/Crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "kit/base/Error.hpp"

namespace lumo::crypto {
namespace {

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

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
// EVP lengths are ints; larger inputs go through in slices.
constexpr std::size_t kSlice = 1 << 30;

const unsigned char* bytesOf(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string toString(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes sha256(std::string_view data) {
  Bytes out(32);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw Error("sha256 failed");
  }
  return out;
}

std::string sha256Hex(std::string_view data) { return hex(sha256(data)); }

std::string hex(const Bytes& b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
  for (const auto byte : b) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::string base64Encode(const Bytes& b) {
  return base64Encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string base64Encode(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(bytesOf(data)[k]); };
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  if (const std::size_t rest = data.size() - i; rest > 0) {
    const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int d = 0;
      if (c == '=') {
        if (!last || k < 4 - padding) return std::nullopt;  // padding only at the very end
      } else {
        d = base64Value(c);
        if (d < 0) return std::nullopt;
      }
      v = v << 6 | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (!last || padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
    if (!last || padding < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  return out;
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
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
  if (key.size() != kKeySize) throw Error("AES-256-GCM needs a 32-byte key");
  const Bytes nonce = randomBytes(kNonceSize);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    throw Error("AES-256-GCM setup failed");
  }
  Bytes out(kNonceSize + plaintext.size() + kTagSize);
  std::copy(nonce.begin(), nonce.end(), out.begin());
  std::size_t written = kNonceSize;
  for (std::size_t done = 0; done < plaintext.size();) {
    const std::size_t n = std::min(plaintext.size() - done, kSlice);
    int length = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + written, &length, bytesOf(plaintext) + done,
                          static_cast<int>(n)) != 1) {
      throw Error("AES-256-GCM encryption failed");
    }
    written += static_cast<std::size_t>(length);
    done += n;
  }
  int length = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + written + length) != 1) {
    throw Error("AES-256-GCM encryption failed");
  }
  return out;
}

std::optional<std::string> aesGcmOpen(const Bytes& key, const Bytes& combined) {
  if (key.size() != kKeySize || combined.size() < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t cipherSize = combined.size() - kNonceSize - kTagSize;
  const unsigned char* cipher = combined.data() + kNonceSize;
  Bytes tag(combined.end() - kTagSize, combined.end());

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), combined.data()) != 1) {
    return std::nullopt;
  }
  std::string out(cipherSize, '\0');
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  std::size_t written = 0;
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
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain + written, &length) != 1) {
    return std::nullopt;
  }
  out.resize(written + static_cast<std::size_t>(length));
  return out;
}

bool ed25519Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), bytesOf(message),
                          message.size()) == 1;
}

}  // namespace lumo::crypto
