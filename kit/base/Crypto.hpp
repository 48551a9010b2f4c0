#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hashing, random bytes and authenticated encryption over OpenSSL 3.
namespace lumo::crypto {

using Bytes = std::vector<std::uint8_t>;

// Sets OpenSSL up lean and the same on every machine: without its error texts, which cost
// half a megabyte resident for the process's whole life and which nothing here prints, and
// without the system's OpenSSL configuration. Reading that file keeps code pages resident
// for good, and a file that names a provider missing here or asks for a FIPS-only one makes
// every hash, seal and random draw fail, which would stop the journal; the algorithms and
// formats here are fixed, so it has nothing to change for this program. First thing in
// main, before any other OpenSSL call sets it up with the defaults; every function below
// also starts it so, for programs that do not.
void startLean();

Bytes toBytes(std::string_view s);
std::string toString(const Bytes& b);

Bytes sha256(std::string_view data);
std::string sha256Hex(std::string_view data);  // lower-case hex
std::string hex(const Bytes& b);               // lower-case hex
// HMAC-SHA-256 of `data` under `key` (any length), lower-case hex; throws Error when
// OpenSSL fails.
std::string hmacSha256Hex(const Bytes& key, std::string_view data);

std::string base64Encode(const Bytes& b);
std::string base64Encode(std::string_view data);
// Standard alphabet with padding; nullopt on any invalid character, length, misplaced
// padding or non-zero padding bits (only the canonical form decodes).
std::optional<Bytes> base64Decode(std::string_view text);

Bytes randomBytes(std::size_t count);  // throws Error when the generator fails

// AES-GCM in the "combined" layout: 12-byte nonce, ciphertext, 16-byte tag. `key` holds
// 32 bytes (AES-256) or, for keys stored by hand, 16 or 24; any other size throws Error.
// A fresh random nonce per seal.
Bytes aesGcmSeal(const Bytes& key, std::string_view plaintext);
// nullopt when the key size is unusable, the box is too short, was sealed under another
// key or was altered.
std::optional<std::string> aesGcmOpen(const Bytes& key, const Bytes& combined);

// Ed25519 signature check: 32-byte public key, 64-byte signature.
bool ed25519Verify(const Bytes& publicKey, std::string_view message, const Bytes& signature);
// Whether the bytes are the 32-byte raw form of an Ed25519 public key.
bool ed25519IsPublicKey(const Bytes& publicKey);

// An Ed25519 pair in raw form: 32-byte private seed and 32-byte public key. For signing
// test manifests and a publisher's tools; the program itself only verifies.
struct Ed25519KeyPair {
  Bytes privateKey;
  Bytes publicKey;
};
Ed25519KeyPair ed25519Generate();  // throws Error when OpenSSL fails
// The 64-byte signature over `message`; throws Error for a key that is not 32 bytes.
Bytes ed25519Sign(const Bytes& privateKey, std::string_view message);

}  // namespace lumo::crypto
