// One authored Fluent catalog turned into the parsed form the compiler works on, and the
// way every compiler diagnostic points into a catalog: byte ranges with 1-based lines and
// columns counted in characters on the catalog's text.
//
// A ParsedCatalog shares its source and owns the syntax tree over it; it is immutable
// and shared (std::shared_ptr, atomic counts) between the cache and the checked catalogs
// of any number of compiles, so a tree outlives the compile that parsed it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/fluent.h"
#include "i18n/formats/compile_request.h"
#include "i18n/formats/i18n_error.h"
#include "i18n/formats/parsed_catalog.h"
#include "i18n/runtime/text_shapes.h"
#include "json/json.h"
#include "util/byte_range.h"
#include "util/line_index.h"

namespace nuvra::i18n {

// ParsedCatalog (the parsed form of one authored catalog): i18n/formats/parsed_catalog.h.

// A catalog's text, immutable and shared: an authored catalog's is the very text its parsed
// tree views, so a compile holds each source once. Reads as a std::string_view, valid while
// any copy lives.
class CatalogText {
 public:
  CatalogText() = default;
  CatalogText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  explicit CatalogText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
  operator std::string_view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  friend bool operator==(const CatalogText& a, std::string_view b) { return std::string_view(a) == b; }

 private:
  std::shared_ptr<const std::string> text_;
};

// The compiler's record of one catalog. For an authored catalog `text` is its source; for
// a catalog linked from a link unit it is the diagnostic layout (`linked`), which keeps
// lines and columns but no delimiters, so ranges there come from the tree alone.
struct CheckedCatalog {
  std::string path;
  std::string package;
  std::string layer;
  std::string locale;
  CatalogText text;
  // Lines and columns of `text` (catalog_text_positions); empty on a hand-made record,
  // whose positions are then counted on the text itself.
  TextPositions positions;
  int32_t precedence = 0;
  MissingParamTypePolicy missing_param_type = MissingParamTypePolicy::Warning;
  std::shared_ptr<const ParsedCatalog> parsed;
  bool linked = false;
};

// ---------------------------------------------------------------------------------------
// Bidi controls (is_bidi_control, first_bidi_control): i18n/runtime/text_shapes.h.

// A string literal's raw text (between the quotes) that holds a bidi control itself or
// spells one with a \uXXXX or \UXXXXXX escape. Escaped backslashes are not recognised.
bool literal_has_bidi_control(std::string_view raw);

// ---------------------------------------------------------------------------------------
// Positions.

struct LineColumn {
  uint32_t line = 1;
  uint32_t column = 1;
  bool operator==(const LineColumn&) const = default;
};

// Line = 1 + LF bytes before the offset (CR alone is no break); column = 1 + characters
// since the last LF. An offset past the end counts as the end.
LineColumn catalog_line_column(std::string_view text, uint32_t offset);
// The position table of a catalog's text (lines split at LF only), so the many positions
// a compile reports on one catalog cost no rescan of a line each.
TextPositions catalog_text_positions(std::string_view text);
// As catalog_line_column on the catalog's text, through its position table when it has one.
LineColumn catalog_position(const CheckedCatalog& catalog, uint32_t offset);
// As catalog_line_column, through a position table of `text`.
LineColumn text_position(const TextPositions& positions, std::string_view text, uint32_t offset);

// Sets path, start, end and the line and column of start counted on `text`.
I18nError source_error_at(I18nError error, std::string_view path, std::string_view text,
                          uint32_t start, uint32_t end);
I18nError with_message_id(I18nError error, std::string_view id);
I18nError with_related(I18nError error, RelatedLocation related);
// The related location `message` at [start, end) of `path`, positioned on `text`.
RelatedLocation related_at(std::string message, std::string_view path, std::string_view text,
                           uint32_t start, uint32_t end);

// A message-level error at the definition of `message_id` in `catalog`: its indexed range,
// else the first line of the text that defines it ("id" then blanks then "="), else
// [0, length of the id).
I18nError catalog_error_at(std::string code, std::string message, const CheckedCatalog& catalog,
                           std::string_view message_id);

// ---------------------------------------------------------------------------------------
// Analysis.

// Bidi scan of the raw source, Fluent parse, then per entry in source order: decoded-string
// bidi checks, duplicate messages and terms, Junk. The first failure ends it.
I18nResult<std::shared_ptr<const ParsedCatalog>> analyze_catalog(std::string_view path,
                                                                 std::string_view source);
// The same over a text the parsed catalog then shares instead of copying.
I18nResult<std::shared_ptr<const ParsedCatalog>> analyze_catalog(std::string_view path,
                                                                 std::shared_ptr<const std::string> source);

// Variable names of a pattern (selectors, every variant, call and term arguments), sorted
// by bytes, without repeats. The views point into the catalog source.
std::vector<std::string_view> pattern_variables(const fluent::Pattern& pattern);

// The first string literal of the pattern that fails literal_has_bidi_control, as an
// I18N_BIDI_CONTROL_CATALOG error at the literal with its quotes.
I18nResult<void> check_decoded_strings(const fluent::Pattern& pattern, std::string_view path,
                                       std::string_view source, std::string_view message_id);

// ---------------------------------------------------------------------------------------
// Source items (definitions and references of a source, for editors).

struct SourceItem {
  std::string_view kind;  // "message", "attribute" or "term"
  std::string token;
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const SourceItem&) const = default;
};

// Appends the message and term references of a pattern in walk order.
void collect_source_references(const fluent::Pattern& pattern, std::vector<SourceItem>& items);
// Stable sort by (start, end, token bytes).
void sort_source_items(std::vector<SourceItem>& items);
// Writes `key` and the array of items into an open object.
void write_source_items_json(json::Writer& writer, bool& is_first, std::string_view key,
                             const std::vector<SourceItem>& items);

}  // namespace nuvra::i18n
