// Catalog analysis, diagnostic positions and the pattern walks. Walks recurse along the
// syntax tree, whose nesting the Fluent parser bounds, so their depth is bounded too.
#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/pattern_walk.h"

#include <algorithm>

#include "util/sha256.h"
#include "util/utf8.h"

namespace nuvra::i18n {
namespace {

// Maps one ASCII hex digit of either case to 0–15, so 'b' gives 11 and 'F' gives 15; any other
// byte gives -1, which the escape scan reads as "not an escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Two passes. The first checks the literal's own bytes. The second decodes each backslash-u or
// backslash-U escape into a code point and asks is_bidi_control about it, so a control that is
// only spelled as an escape is still caught.
bool literal_has_bidi_control(std::string_view raw) {
  if (contains_bidi_control(raw)) return true;
  size_t i = 0;
  while (i < raw.size()) {
    // The backslash must have at least one byte after it before the escape letter is looked at.
    if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'u' || raw[i + 1] == 'U')) {
      // Lowercase u takes exactly four hex digits and uppercase U takes six, as in Fluent's escape
      // syntax.
      size_t digits = raw[i + 1] == 'u' ? 4 : 6;
      // An escape cut short by the end of the literal is not decoded. The scan then moves on one
      // byte at a time.
      if (i + 2 + digits <= raw.size()) {
        uint32_t value = 0;
        bool is_hex = true;
        for (size_t k = 0; k < digits; ++k) {
          int h = hex_value(raw[i + 2 + k]);
          // A non-hex digit stops the decoding, so nothing is tested. Either way, the scan resumes
          // after the escape's full width.
          if (h < 0) {
            is_hex = false;
            break;
          }
          value = value * 16 + static_cast<uint32_t>(h);
        }
        if (is_hex && is_bidi_control(value)) return true;
        i += 2 + digits;
        continue;
      }
    }
    ++i;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Positions.

LineColumn catalog_line_column(std::string_view text, uint32_t offset) {
  // An offset past the end is clamped, so a range's end on the last byte still gets a position.
  size_t o = std::min<size_t>(offset, text.size());
  std::string_view before = text.substr(0, o);
  LineColumn at;
  // Only LF bytes count as line breaks; a lone CR does not. For text "a\nbc" and offset 3, before
  // is "a\nb", which holds one LF, so line = 2.
  at.line = 1 + static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n'));
  size_t last_lf = before.rfind('\n');
  // With no LF before the offset, the line starts at byte 0. In the example above, last_lf = 1, so
  // line_start = 2 and the column is 1 + one character = 2.
  size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  at.column = utf8::code_point_column(text, line_start, o);
  return at;
}

// Splitting at LF only keeps table lookups in agreement with catalog_line_column.
TextPositions catalog_text_positions(std::string_view text) { return TextPositions::build(text, LineBreak::newline); }

// Converts the table's own LineColumn type into this namespace's, field by field.
LineColumn text_position(const TextPositions& positions, std::string_view text, uint32_t offset) {
  const nuvra::LineColumn at = positions.at(text, offset);
  return {at.line, at.column};
}

LineColumn catalog_position(const CheckedCatalog& catalog, uint32_t offset) {
  // An empty table marks a hand-made record, and its position is found by rescanning the text
  // instead.
  if (catalog.positions.empty()) return catalog_line_column(catalog.text, offset);
  return text_position(catalog.positions, catalog.text, offset);
}

// Only start is positioned; end is stored as a byte offset alone. The error is taken and returned
// by value, so with_message_id and with_related can be chained on the result.
I18nError source_error_at(I18nError error, std::string_view path, std::string_view text,
                          uint32_t start, uint32_t end) {
  // Counted on the text directly, without a position table, so each call rescans from byte 0 up to
  // start.
  LineColumn at = catalog_line_column(text, start);
  error.path = std::string(path);
  error.start = start;
  error.end = end;
  error.line = at.line;
  error.column = at.column;
  return error;
}

// Returns the changed copy, so calls nest.
I18nError with_message_id(I18nError error, std::string_view id) {
  error.message_id = std::string(id);
  return error;
}

// Appends, so several related locations keep the order they were added in.
I18nError with_related(I18nError error, RelatedLocation related) {
  error.related.push_back(std::move(related));
  return error;
}

RelatedLocation related_at(std::string message, std::string_view path, std::string_view text,
                           uint32_t start, uint32_t end) {
  // The line and column come from start, counted on the text of the related file, which can differ
  // from the error's own file.
  LineColumn at = catalog_line_column(text, start);
  return RelatedLocation{std::move(message), std::string(path), start, end, at.line, at.column};
}

namespace {

// The first line that begins with `id`, is longer than it and continues with blanks and "=".
std::optional<uint32_t> find_definition_line(std::string_view text, std::string_view id) {
  // Lines are walked as [line_start, line_end), where line_end includes the LF. A last line
  // without an LF ends at the text's end.
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t lf = text.find('\n', line_start);
    size_t line_end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(line_start, line_end - line_start);
    // starts_with is a byte prefix, so the check after the id matters. For id "hello", the line
    // "hello  = Hi" skips two blanks, finds '=', and returns its start, while "hello-world = x" is
    // rejected at '-'.
    if (line.size() > id.size() && line.starts_with(id)) {
      size_t k = id.size();
      while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
      if (k < line.size() && line[k] == '=') return static_cast<uint32_t>(line_start);
    }
    line_start = line_end;
  }
  return std::nullopt;
}

// The message, or the term when `id` is "-" + its name, in the catalog's parsed tree.
const fluent::Entry* defined_entry(const CheckedCatalog& catalog, std::string_view id) {
  // With no parsed tree there is no entry to return, and the caller falls back to searching the
  // text.
  if (!catalog.parsed) return nullptr;
  const bool term = id.starts_with('-');
  const auto& entries = term ? catalog.parsed->terms : catalog.parsed->messages;
  // Terms are keyed by their bare name, so "-brand" is looked up as "brand" in terms, while any id
  // without a leading hyphen goes to messages.
  auto found = entries.find(term ? id.substr(1) : id);
  return found == entries.end() ? nullptr : found->second;
}

}  // namespace

I18nError catalog_error_at(std::string code, std::string message, const CheckedCatalog& catalog,
                           std::string_view message_id) {
  // The last fallback points at the first id-length bytes of the catalog.
  ByteRange range{0, static_cast<uint32_t>(message_id.size())};
  // The tree's identifier range is tried first. Only when no entry is found is the text searched
  // line by line.
  if (const fluent::Entry* entry = defined_entry(catalog, message_id)) {
    range = entry->id.name.range();  // a term's hyphen is outside it
  } else if (auto line = find_definition_line(catalog.text, message_id)) {
    range = {*line, *line + static_cast<uint32_t>(message_id.size())};
  }
  // The message and code become a positioned error on the catalog's own path and text, then get
  // the id as given, hyphen included for a term.
  I18nError error = source_error_at(make_i18n_error(std::move(code), std::move(message)), catalog.path,
                                    catalog.text, range.start, range.end);
  return with_message_id(std::move(error), message_id);
}

// ---------------------------------------------------------------------------------------
// Walks.

namespace {

using fluent::Expression;
using fluent::ExpressionKind;
using fluent::Pattern;
using fluent::PatternElementKind;

}  // namespace

// Collects only variable references, at every depth the walk reaches. Named arguments add nothing
// here.
std::vector<std::string_view> pattern_variables(const Pattern& pattern) {
  std::vector<std::string_view> names;
  auto on_expression = [&](const Expression& e) {
    if (e.kind == ExpressionKind::VariableReference) names.push_back(e.id.name.text);
    // Returning true keeps the walk going through the whole pattern.
    return true;
  };
  auto on_named = [](const fluent::NamedArgument&) {};
  walk_pattern(pattern, on_expression, on_named);
  // The views are sorted by bytes, then adjacent repeats are removed, so "$count" referenced three
  // times is listed once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

I18nResult<void> check_decoded_strings(const Pattern& pattern, std::string_view path,
                                       std::string_view source, std::string_view message_id) {
  // Holds the range of the first failing literal. Once set, it is never replaced.
  std::optional<ByteRange> failing;
  auto test = [&](const fluent::Slice& raw) {
    // After one failure, every later literal is skipped. A literal with no bidi control is skipped
    // too.
    if (failing || !literal_has_bidi_control(raw.text)) return;
    // The literal with its quotes; a range that cannot be formed is passed over.
    if (raw.start == 0 || raw.end >= source.size() || !utf8::is_boundary(source, raw.start - 1) ||
        !utf8::is_boundary(source, raw.end + 1))
      return;
    // Widened by one byte on each side to take in the quotes. For raw.start = 10 and raw.end = 15,
    // the range is [9, 16).
    failing = ByteRange{raw.start - 1, raw.end + 1};
  };
  auto on_expression = [&](const Expression& e) {
    // Once a failure is found, the walk is told to stop.
    if (failing) return false;
    if (e.kind == ExpressionKind::StringLiteral) test(e.value);
    return true;
  };
  auto on_named = [&](const fluent::NamedArgument& n) {
    // String values of named arguments are tested like string literals.
    if (n.value_kind == fluent::LiteralKind::String) test(n.value);
  };
  walk_pattern(pattern, on_expression, on_named);
  // No failing literal means success, with no value.
  if (!failing) return {};
  I18nError error = source_error_at(
      make_i18n_error("I18N_BIDI_CONTROL_CATALOG", "decoded Fluent string contains a prohibited bidi-control character"),
      path, source, failing->start, failing->end);
  return nuvra::unexpected(with_message_id(std::move(error), message_id));
}

// ---------------------------------------------------------------------------------------
// Analysis.

namespace {

// The value is checked before the attributes, and attributes in their order, so the first failure
// in that order is the one reported.
I18nResult<void> check_entry_strings(const fluent::Entry& entry, std::string_view path, std::string_view source,
                                     std::string_view id) {
  if (entry.has_value) NUVRA_TRY_VOID(check_decoded_strings(entry.value, path, source, id));
  for (const fluent::Attribute& a : entry.attributes) NUVRA_TRY_VOID(check_decoded_strings(a.value, path, source, id));
  return {};
}

// The error sits at the later definition, and the related location points back at the earlier one
// in the same file.
I18nError duplicate_error(std::string code, std::string message, std::string_view path, std::string_view source,
                          const fluent::Slice& later, const fluent::Slice& earlier, std::string_view id) {
  I18nError error = source_error_at(make_i18n_error(std::move(code), std::move(message)), path, source,
                                    later.start, later.end);
  error = with_message_id(std::move(error), id);
  return with_related(std::move(error),
                      related_at("previous definition is here", path, source, earlier.start, earlier.end));
}

}  // namespace

I18nResult<std::shared_ptr<const ParsedCatalog>> analyze_catalog(std::string_view path, std::string_view source) {
  // The view's bytes are copied once into a shared string, which the parsed catalog then keeps.
  return analyze_catalog(path, std::make_shared<const std::string>(source));
}

I18nResult<std::shared_ptr<const ParsedCatalog>> analyze_catalog(std::string_view path,
                                                                 std::shared_ptr<const std::string> shared_source) {
  // This view stays valid after shared_source is moved below, because moving the pointer leaves
  // the string where it is.
  const std::string_view source = *shared_source;
  // 1. Bidi controls anywhere in the raw text, comments and broken syntax included.
  if (uint32_t at = first_bidi_control(source); at != UINT32_MAX) {
    uint32_t length = 0;
    // The decoded length makes the range cover the whole multi-byte character, not just its first
    // byte.
    utf8::decode(source, at, &length);
    return nuvra::unexpected(source_error_at(
        make_i18n_error("I18N_BIDI_CONTROL_CATALOG", "authored catalog contains a prohibited bidi-control character"),
        path, source, at, at + length));
  }
  // 2. Parse over the shared text, which the tree views for as long as it is shared. A CR
  // that ends a line is read as the compiled text will read it, once a line feed follows
  // the pattern there: as part of the line end. So a value that is nothing but such CRs is
  // refused here, at its place in the catalog, as none at all.
  auto parsed = std::make_shared<ParsedCatalog>();
  parsed->source = std::move(shared_source);
  // The tree is parsed over the buffer the catalog owns, so its slices stay valid while the
  // ParsedCatalog lives.
  std::string_view text = *parsed->source;
  parsed->resource = fluent::parse(text, fluent::LoneCr::LineEnd);
  // The tree lives as long as the cache holds it; the list grew by doubling.
  parsed->resource.entries.shrink_to_fit();
  // 3. Only the first syntax error is reported.
  if (!parsed->resource.errors.empty()) {
    // Later syntax errors are dropped.
    const fluent::ParseError& first = parsed->resource.errors.front();
    return nuvra::unexpected(source_error_at(make_i18n_error("I18N_FTL_SYNTAX", fluent::describe(first)), path, text,
                                             first.range.start, first.range.end));
  }
  // 4. Entries in source order.
  for (const fluent::Entry& entry : parsed->resource.entries) {
    switch (entry.kind) {
      case fluent::EntryKind::Message: {
        // The id is a view into the shared source, so the map key below costs no copy.
        std::string_view id = entry.id.name.text;
        // The bidi check runs before the duplicate check, so a repeated message with a bidi
        // literal reports the bidi error.
        NUVRA_TRY_VOID(check_entry_strings(entry, path, text, id));
        // The map stores pointers into resource.entries. This is sound because shrink_to_fit has
        // already run and the list is not changed afterwards. The first definition stays in the
        // map.
        auto [it, inserted] = parsed->messages.emplace(id, &entry);
        if (!inserted) {
          return nuvra::unexpected(duplicate_error("I18N_DUPLICATE_MESSAGE",
                                                   "message " + std::string(id) + " is defined twice", path, text,
                                                   entry.id.name, it->second->id.name, id));
        }
        break;
      }
      case fluent::EntryKind::Term: {
        std::string_view name = entry.id.name.text;
        // The id is reported with its hyphen, as it is written in the catalog. The map below uses
        // the bare name.
        std::string hyphenated = "-" + std::string(name);
        NUVRA_TRY_VOID(check_entry_strings(entry, path, text, hyphenated));
        auto [it, inserted] = parsed->terms.emplace(name, &entry);
        if (!inserted) {
          return nuvra::unexpected(duplicate_error("I18N_DUPLICATE_TERM", "term " + hyphenated + " is defined twice",
                                                   path, text, entry.id.name, it->second->id.name, hyphenated));
        }
        break;
      }
      case fluent::EntryKind::Junk:
        // The Junk error carries no position, only the path in its text.
        return nuvra::unexpected(
            make_i18n_error("I18N_FTL_JUNK", "catalog " + std::string(path) + " contains an unparsed Junk entry"));
      // Any other entry kind passes without a check.
      default: break;
    }
  }
  // 5. The digest of the bytes that were parsed.
  parsed->digest = sha256_hex(text);
  return std::shared_ptr<const ParsedCatalog>(std::move(parsed));
}

// ---------------------------------------------------------------------------------------
// Source items.

void collect_source_references(const Pattern& pattern, std::vector<SourceItem>& items) {
  auto on_expression = [&](const Expression& e) {
    // The token names the reference as written: "id" or "id.attr". Its range is the id's name
    // only, without the attribute.
    if (e.kind == ExpressionKind::MessageReference) {
      std::string token(e.id.name.text);
      if (e.has_attribute) {
        token += '.';
        token += e.attribute.name.text;
      }
      items.push_back({"message", std::move(token), e.id.name.start, e.id.name.end});
    } else if (e.kind == ExpressionKind::TermReference) {
      // The term token gets its hyphen back, while the range stays on the bare name.
      items.push_back({"term", "-" + std::string(e.id.name.text), e.id.name.start, e.id.name.end});
    }
    return true;
  };
  auto on_named = [](const fluent::NamedArgument&) {};
  walk_pattern(pattern, on_expression, on_named);
}

void sort_source_items(std::vector<SourceItem>& items) {
  // Items are ordered by start, then end, then token bytes. Being stable, fully equal items keep
  // their order of collection.
  std::stable_sort(items.begin(), items.end(), [](const SourceItem& a, const SourceItem& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.token < b.token;
  });
}

// is_first is the enclosing object's flag and is set by write_key. Each item object uses its own
// fresh flag f, and the array uses first.
void write_source_items_json(json::Writer& w, bool& is_first, std::string_view key,
                             const std::vector<SourceItem>& items) {
  json::write_key(w, is_first, key);
  json::begin_array(w);
  bool first = true;
  for (const SourceItem& item : items) {
    json::write_separator(w, first);
    json::begin_object(w);
    bool f = true;
    json::write_key(w, f, "kind");
    json::write_string(w, item.kind);
    json::write_key(w, f, "token");
    json::write_string(w, item.token);
    json::write_key(w, f, "start");
    json::write_u64(w, item.start);
    json::write_key(w, f, "end");
    json::write_u64(w, item.end);
    json::end_object(w);
  }
  json::end_array(w);
}

}  // namespace nuvra::i18n
