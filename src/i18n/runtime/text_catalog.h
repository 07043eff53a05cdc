// A single-locale catalog of plain texts: one Fluent source checked to hold only text
// values and attributes, installed in a bundle, listed and formatted without arguments.
// It stands apart from the catalog compiler: no request, no terms, no functions. Its
// failures are one TextCatalogError each, whose display text is the Python ValueError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/bundle.h"
#include "util/result.h"

namespace nuvra::i18n {

enum class TextCatalogErrorKind : uint8_t {
  Locale,              // constructor
  Source,              // constructor
  Expression,          // constructor
  Term,                // constructor
  DuplicateMessage,    // constructor
  DuplicateAttribute,  // constructor
  Bidi,                // constructor
  Install,             // constructor
  UnknownMessage,      // format
  MissingPart,         // format
  Format,              // format
};

// The fields the kind's text needs; the others stay empty.
//   Locale              subject: the locale; reason
//   Source, Install     origin; reason (a bracketed list for syntax and bundle errors)
//   Expression, Bidi    origin; message_id; attribute when the fault is in one
//   Term                subject: the term name without "-"; origin
//   DuplicateMessage    message_id; origin
//   DuplicateAttribute  attribute; message_id; origin
//   UnknownMessage      message_id
//   MissingPart         message_id; attribute when an attribute was asked for
//   Format              message_id; reason
struct TextCatalogError {
  TextCatalogErrorKind kind = TextCatalogErrorKind::Source;
  std::string origin;
  std::string subject;
  std::string message_id;
  std::optional<std::string> attribute;
  std::string reason;
  bool operator==(const TextCatalogError&) const = default;
};

// The display text of the error (the ValueError message).
std::string text_catalog_error_text(const TextCatalogError& error);

struct TextCatalogEntry {
  std::string id;
  bool has_value = false;
  std::vector<std::string> attributes;  // ascending byte order, distinct
  bool operator==(const TextCatalogEntry&) const = default;
};

struct TextCatalog {
  std::string origin;
  std::vector<TextCatalogEntry> entries;  // ascending byte order of id
  std::unique_ptr<fluent::Bundle> bundle;
};

// Locale (strict parse, canonicalisation, bundle language identifier), Fluent parse, entry
// walk, bundle installation; the first failure is returned.
Result<TextCatalog, TextCatalogError> build_text_catalog(std::string_view locale, std::string_view source,
                                                         std::string_view origin);

// The message's value, or its attribute `attribute`, formatted without arguments.
Result<std::string, TextCatalogError> format_text_catalog(const TextCatalog& catalog, std::string_view message_id,
                                                          std::optional<std::string_view> attribute);

}  // namespace nuvra::i18n
