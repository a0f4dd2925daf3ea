#include "support/ed25519_signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "util/crypto.h"

namespace sembrani::testing {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

const unsigned char* u8(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Result<Ed25519KeyPair> ed25519_generate() {
  constexpr const char* kFailed = "Kunci Ed25519 tidak dapat dibuat.";
  auto seed = crypto::random_bytes(32);
  if (!seed) return fail(seed.error());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u8(*seed), seed->size()));
  if (!key) return fail(kFailed);
  unsigned char* der = nullptr;
  int n = i2d_PUBKEY(key.get(), &der);
  if (n <= 0 || !der) return fail(kFailed);
  Ed25519KeyPair out{*seed,
                     std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(n))};
  OPENSSL_free(der);
  return out;
}

Result<std::string> ed25519_sign(std::string_view private_key, std::string_view message) {
  constexpr const char* kFailed = "Tanda tangan Ed25519 gagal dibuat.";
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u8(private_key), private_key.size()));
  if (!key) return fail(kFailed);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return fail(kFailed);
  size_t len = 0;
  if (EVP_DigestSign(ctx.get(), nullptr, &len, u8(message), message.size()) != 1)
    return fail(kFailed);
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, u8(message),
                     message.size()) != 1)
    return fail(kFailed);
  sig.resize(len);
  return sig;
}

}  // namespace sembrani::testing
