// Broken invariants (not bad input) throw InternalError; only the Python boundary catches
// it, so the call fails with an exception and the interpreter carries on.
#pragma once

#include <stdexcept>
#include <string>

namespace nuvra {

class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void internal_failure(const std::string& message) { throw InternalError(message); }

// Checked invariant; unlike assert it stays on in release builds.
inline void ensure(bool condition, const char* message) {
  if (!condition) internal_failure(message);
}

}  // namespace nuvra
