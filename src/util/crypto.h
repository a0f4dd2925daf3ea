// Thin wrappers over OpenSSL: secure random bytes, UUIDs, Base64 and hex codecs, AES-256-GCM and
// Ed25519 verification. Byte strings are std::string. All functions are thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace sembrani::crypto {

// Cryptographically secure bytes from the operating system's source.
Result<std::string> random_bytes(size_t n);
// A random UUID version 4 in its lower-case text form.
std::string uuid_v4();

enum class B64 { Standard, Url };
// Standard: with "=" padding. Url: the URL-safe alphabet without padding.
std::string base64_encode(std::string_view bytes, B64 alphabet = B64::Standard);
// Strict: any character outside the alphabet (white space included) gives none. Padding is
// required for Standard and optional for Url.
std::optional<std::string> base64_decode(std::string_view text, B64 alphabet = B64::Standard);

std::string hex_encode(std::string_view bytes);                // lower case
std::optional<std::string> hex_decode(std::string_view text);  // either case, even length

struct Sealed {
  std::string ciphertext;
  std::string tag;  // 16 bytes
};
// AES-256-GCM without associated data. key: 32 bytes, nonce: 12 bytes.
Result<Sealed> aes_gcm_seal(std::string_view key, std::string_view nonce,
                            std::string_view plaintext);
// Fails unless the tag is exactly 16 bytes and authenticates the ciphertext.
Result<std::string> aes_gcm_open(std::string_view key, std::string_view nonce,
                                 std::string_view ciphertext, std::string_view tag);

// Verifies an Ed25519 signature with a public key in DER SubjectPublicKeyInfo form.
// Gives false for an unusable key as well as for a signature that does not match.
bool ed25519_verify(std::string_view der_public_key, std::string_view message,
                    std::string_view signature);
// True when the bytes are a DER SubjectPublicKeyInfo holding an Ed25519 key.
bool is_ed25519_public_key(std::string_view der_public_key);

}  // namespace sembrani::crypto
