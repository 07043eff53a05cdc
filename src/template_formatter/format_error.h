// The template formatter's refusal record. Every fallible operation of the formatter
// returns one instead of a result; only the Python boundary turns it into an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "template_parser/ast.h"
#include "util/byte_range.h"
#include "util/result.h"

namespace nuvra::template_formatter {

// Two kinds share the invariant code: a caller tells them apart by message only.
enum class FormatErrorKind : uint8_t {
  Syntax = 0,
  Suppression = 1,
  Invariant = 2,
  Unsupported = 3,
  ProviderInvalid = 4,
  Verification = 5,
};

// "nuvra.format.syntax", "nuvra.format.suppression", ...
std::string_view format_error_code(FormatErrorKind kind);

struct FormatError {
  FormatErrorKind kind = FormatErrorKind::Invariant;
  std::string message;
  std::optional<ByteRange> range;  // document offsets
  std::optional<template_parser::ParseDiagnostic> diagnostic;
  bool operator==(const FormatError&) const = default;
};

template <class T>
using FormatResult = Result<T, FormatError>;

inline Unexpected<FormatError> format_error(FormatErrorKind kind, std::string message,
                                            std::optional<ByteRange> range = std::nullopt) {
  return {FormatError{kind, std::move(message), range, std::nullopt}};
}

}  // namespace nuvra::template_formatter
