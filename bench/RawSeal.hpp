#pragma once
// The raw baseline of a sealed journal line: AES-256-GCM straight through OpenSSL
// (nonce, ciphertext, tag) in Base64, with none of the codec's checks.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "kit/base/Crypto.hpp"

inline std::string rawSeal(const std::string& plain, const lumo::crypto::Bytes& key) {
  std::vector<unsigned char> box(plain.size() + 28);
  RAND_bytes(box.data(), 12);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), box.data());
  EVP_EncryptUpdate(ctx, box.data() + 12, &len,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, box.data() + 12 + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, box.data() + 12 + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  std::string out(4 * ((box.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), box.data(),
                                static_cast<int>(box.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

inline std::string rawOpen(const std::string& base64, const lumo::crypto::Bytes& key) {
  std::string box(base64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(box.data()),
                                reinterpret_cast<const unsigned char*>(base64.data()),
                                static_cast<int>(base64.size()));
  const std::size_t pad = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
  const std::size_t size = static_cast<std::size_t>(n) - pad;
  const auto* bytes = reinterpret_cast<const unsigned char*>(box.data());
  std::string plain(size - 28, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes);
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + 12,
                    static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(bytes + size - 16));
  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len);
  EVP_CIPHER_CTX_free(ctx);
  return plain;
}
