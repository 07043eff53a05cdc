// The error value of every fallible catalog operation, and the conversion of a JSON writer
// failure into one. Catalog errors carry a fixed I18N_ code and a message; positioned
// errors add a path, a byte range, a 1-based line and column and related locations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "util/result.h"

namespace nuvra::i18n {

struct RelatedLocation {
  std::string message;
  std::string path;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const RelatedLocation&) const = default;
};

struct I18nError {
  std::string code;  // "I18N_..."
  std::string message;
  std::optional<std::string> path;
  std::optional<uint32_t> start;
  std::optional<uint32_t> end;
  std::optional<uint32_t> line;
  std::optional<uint32_t> column;
  std::optional<std::string> message_id;
  std::vector<RelatedLocation> related;
  bool operator==(const I18nError&) const = default;
};

template <class T>
using I18nResult = nuvra::Result<T, I18nError>;

// Only code and message set.
I18nError make_i18n_error(std::string code, std::string message);

// A JSON writer failure as I18N_INTERNAL_JSON, its message the failure's display.
I18nError internal_json_error(const json::Error& failure);

// Writes the member "related" into an open object ("," unless `is_first`): an array of
// {message, path, start, end, line, column} objects, `[]` when there are none.
json::Status write_diagnostic_related(json::Writer& writer, bool& is_first,
                                      const std::vector<RelatedLocation>& related);

// The compact diagnostic JSON of an error: code, message, path, start, end, line, column,
// message_id (null when absent) and related, in that order. Should writing fail (a text
// that is not UTF-8), {"code":"I18N_INTERNAL_JSON","message":<quoted message>} instead.
std::string i18n_error_diagnostic_json(const I18nError& error);

}  // namespace nuvra::i18n
