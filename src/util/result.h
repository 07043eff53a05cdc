// Success-or-error values: every fallible operation returns Result<T, E>, and only the
// Python boundary turns an error into an exception. (std::expected is C++23.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "util/byte_range.h"

namespace nuvra {

// A generic error for components without an error type of their own.
struct Error {
  uint32_t code = 0;
  std::string message;
  ByteRange range{};
  bool has_range = false;
  bool operator==(const Error&) const = default;
};

template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Result(Unexpected<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

struct Unit {
  bool operator==(const Unit&) const = default;
};

// Success holds nothing: the error is constructed only on failure, and on the heap, so
// that a result is one pointer. A caller's frame holds a result for every call it checks,
// and recursive walkers have one such frame per level of the input's nesting.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() noexcept {}
  template <class G>
  Result(Unexpected<G> e) : error_(std::make_unique<E>(std::move(e.error))) {}
  Result(const Result& o) : error_(o.error_ ? std::make_unique<E>(*o.error_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(const Result& o) {
    if (this != &o) error_ = o.error_ ? std::make_unique<E>(*o.error_) : nullptr;
    return *this;
  }
  Result& operator=(Result&&) noexcept = default;
  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::unique_ptr<E> error_;
};

}  // namespace nuvra

// NUVRA_TRY(auto x, expr): evaluates expr (a Result); on error returns the error from the
// enclosing function, otherwise binds the value. The one propagation macro we allow.
#define NUVRA_CONCAT_INNER(a, b) a##b
#define NUVRA_CONCAT(a, b) NUVRA_CONCAT_INNER(a, b)
#define NUVRA_TRY(decl, expr) NUVRA_TRY_IMPL(NUVRA_CONCAT(nuvra_try_, __LINE__), decl, expr)
#define NUVRA_TRY_IMPL(tmp, decl, expr)                                  \
  auto tmp = (expr);                                                     \
  if (!tmp.ok()) return ::nuvra::unexpected(std::move(tmp).error());     \
  decl = std::move(tmp).value()
// For Result<void, E>.
#define NUVRA_TRY_VOID(expr)                                                        \
  do {                                                                              \
    auto nuvra_try_void_ = (expr);                                                  \
    if (!nuvra_try_void_.ok()) return ::nuvra::unexpected(std::move(nuvra_try_void_).error()); \
  } while (0)
