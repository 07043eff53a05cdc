/*
 * Computes SHA-256 through OpenSSL's libcrypto and writes the 32-byte digest as 64 lower-case hex
 * characters. sha256_hex hashes one buffer in a single call. Sha256 owns an EVP digest context
 * from construction to destruction: update feeds byte runs to it in order, and hex_digest finishes
 * it. Failing library calls throw instead of returning an error.
 */
#include "util/sha256.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <new>

#include "util/internal_error.h"

namespace nuvra {
namespace {

std::string hex(const unsigned char* digest, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * size, '0');
  for (size_t i = 0; i < size; ++i) {
    // The high nibble comes first, then the low one, so the byte 0xA5 becomes "a5".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex(digest, SHA256_DIGEST_LENGTH);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    // A constructor that throws gets no destructor call, so the context is freed here.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    throw InternalError("SHA-256 digest could not be started");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

Sha256& Sha256::update(std::string_view bytes) {
  ensure(EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size()) == 1,
         "SHA-256 digest update failed");
  return *this;
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The length check also makes sure that exactly the bytes written are turned into hex.
  ensure(EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &size) == 1 && size == SHA256_DIGEST_LENGTH,
         "SHA-256 digest could not be finished");
  return hex(digest, size);
}

}  // namespace nuvra
