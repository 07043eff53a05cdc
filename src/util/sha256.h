// SHA-256 (FIPS 180-4) through libcrypto, as lower-case hex.
#pragma once

#include <string>
#include <string_view>

namespace nuvra {

std::string sha256_hex(std::string_view bytes);

}  // namespace nuvra
