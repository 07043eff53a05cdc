// SHA-256 (FIPS 180-4) through libcrypto, as lower-case hex.
#pragma once

#include <string>
#include <string_view>

namespace nuvra {

std::string sha256_hex(std::string_view bytes);

// The digest of several byte runs taken in order, without joining them first.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Sha256& update(std::string_view bytes);
  // Ends the digest; the object takes no further bytes after it.
  std::string hex_digest();

 private:
  void* context_;  // EVP_MD_CTX
};

}  // namespace nuvra
