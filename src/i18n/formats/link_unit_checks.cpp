// The checks a reading compile applies to a link unit, in their fixed order: versions and
// revision for the whole unit, then catalog by catalog its digests, its map keys and the
// bidi controls of its patterns. Bidi errors are positioned on the diagnostic layout, which
// has the source's lines and columns without its text.
#include <set>
#include <string>
#include <tuple>

#include "i18n/formats/link_unit.h"
#include "util/utf8.h"

namespace nuvra::i18n {

namespace {

bool is_bidi_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// Walks the UTF-8 bytes and decodes only where a bidi control could begin, returning on the first
// one found; any other byte, lead or continuation, is stepped over one at a time.
bool contains_bidi_control(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Every bidi control is a two-byte sequence led by 0xD8 or a three-byte one led by 0xE2.
    if (c != 0xD8 && c != 0xE2) {
      ++i;
      continue;
    }
    // Preset to 1, so the scan still advances by one byte if decode does not write a length.
    uint32_t length = 1;
    char32_t cp = utf8::decode(text, i, &length);
    if (is_bidi_control(cp)) return true;
    // Moving past the whole decoded sequence keeps the scan on character boundaries, so the
    // continuation bytes of a matched lead are not examined again.
    i += length;
  }
  return false;
}

// The raw text of a string literal holds a bidi control, or spells one with \uXXXX or
// \UXXXXXX. Escaped backslashes are deliberately not recognised, so "\\u202E" fails too.
bool literal_has_bidi_control(std::string_view raw) {
  if (contains_bidi_control(raw)) return true;
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != '\\' || i + 1 >= raw.size() || (raw[i + 1] != 'u' && raw[i + 1] != 'U')) {
      ++i;
      continue;
    }
    const size_t digits = raw[i + 1] == 'u' ? 4 : 6;
    i += 2;
    // Too few characters remain for the digits; i has already passed the backslash and letter, so
    // the scan continues rather than reading past the end.
    if (i + digits > raw.size()) continue;
    char32_t value = 0;
    bool is_hex = true;
    for (size_t k = 0; k < digits; ++k) {
      char h = raw[i + k];
      uint32_t d = (h >= '0' && h <= '9')   ? uint32_t(h - '0')
                   : (h >= 'a' && h <= 'f') ? uint32_t(h - 'a' + 10)
                   : (h >= 'A' && h <= 'F') ? uint32_t(h - 'A' + 10)
                                            : 16;
      // One non-hex character disqualifies the whole escape; the loop still runs over every digit
      // position.
      if (d == 16) is_hex = false;
      value = value * 16 + (d & 15);
    }
    if (is_hex && is_bidi_control(value)) return true;
    // The digits are skipped whether or not they were hex, so none of them is taken as the start
    // of a new escape.
    i += digits;
  }
  return false;
}

// Line: 1 + LF bytes before the offset; column: 1 + characters since the last LF. An
// offset past the end counts as the end.
void set_position(I18nError& e, std::string_view layout, uint32_t start, uint32_t end) {
  // Only the position is clamped to the layout's length: an offset past the end is placed after
  // the last character, while start and end are stored unchanged.
  uint32_t offset = std::min<uint32_t>(start, static_cast<uint32_t>(layout.size()));
  uint32_t line = 1, column = 1;
  for (uint32_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(layout[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (!utf8::is_continuation(c)) {
      ++column;
    }
  }
  e.start = start;
  e.end = end;
  e.line = line;
  e.column = column;
}

// Binds one catalog and the id of the entry being walked, so every error carries that catalog's
// path, a position on its diagnostic layout, and the message id; a term's id carries its leading
// hyphen.
struct BidiCheck {
  const LinkCatalog& catalog;
  std::string_view message_id;

  I18nError error(std::string_view message, uint32_t start, uint32_t end) const {
    I18nError e = make_i18n_error("I18N_BIDI_CONTROL_CATALOG", std::string(message));
    e.path = catalog.path;
    set_position(e, catalog.diagnostic_layout, start, end);
    e.message_id = std::string(message_id);
    return e;
  }

  // Text elements, those of select variants included, in order.
  I18nResult<void> texts(const fluent::Pattern& pattern) const {
    for (const fluent::PatternElement& el : pattern.elements) {
      if (el.kind == fluent::PatternElementKind::TextElement) {
        // Text elements are checked as stored, and the error spans the element's own slice range.
        if (contains_bidi_control(el.text.text))
          return nuvra::unexpected(
              error("compiled Fluent text contains a prohibited bidi-control character", el.text.start, el.text.end));
        continue;
      }
      // Any other element is a placeable; only its select variants can hold further text elements,
      // so the expression is searched for those alone.
      NUVRA_TRY_VOID(expression_texts(*el.expression));
    }
    return {};
  }

  I18nResult<void> expression_texts(const fluent::Expression& e) const {
    if (e.kind == fluent::ExpressionKind::Placeable) return expression_texts(*e.inner);
    // Selectors are not searched here; they hold inline expressions, and their string literals are
    // covered by the literals walk.
    if (e.kind != fluent::ExpressionKind::Select) return {};
    for (const fluent::Variant& v : e.variants) NUVRA_TRY_VOID(texts(v.value));
    return {};
  }

  I18nResult<void> literal(const fluent::Slice& raw) const {
    if (!literal_has_bidi_control(raw.text)) return {};
    // The error covers the quotes; a range that cannot be widened is passed over.
    if (raw.start == 0 || uint64_t{raw.end} + 1 > catalog.diagnostic_layout.size()) return {};
    // Widened by one on each side: a literal at 10..15 is reported as 9..16, so the highlighted
    // range includes its quotes.
    return nuvra::unexpected(
        error("decoded Fluent string contains a prohibited bidi-control character", raw.start - 1, raw.end + 1));
  }

  // String literals in walk order: selector before variants, positional before named
  // arguments, term-reference arguments included.
  I18nResult<void> literals(const fluent::Pattern& pattern) const {
    for (const fluent::PatternElement& el : pattern.elements)
      if (el.kind == fluent::PatternElementKind::Placeable) NUVRA_TRY_VOID(expression_literals(*el.expression));
    return {};
  }

  I18nResult<void> arguments_literals(const fluent::CallArguments& args) const {
    for (const fluent::Expression& p : args.positional) NUVRA_TRY_VOID(expression_literals(p));
    for (const fluent::NamedArgument& n : args.named)
      if (n.value_kind == fluent::LiteralKind::String) NUVRA_TRY_VOID(literal(n.value));
    return {};
  }

  I18nResult<void> expression_literals(const fluent::Expression& e) const {
    using K = fluent::ExpressionKind;
    switch (e.kind) {
      case K::StringLiteral: return literal(e.value);
      case K::FunctionReference: return arguments_literals(e.arguments);
      // A term reference read without an argument list has has_arguments false and nothing to
      // search.
      case K::TermReference: return e.has_arguments ? arguments_literals(e.arguments) : I18nResult<void>{};
      case K::Placeable: return expression_literals(*e.inner);
      case K::Select:
        // A select keeps its selector in inner, so the selector is searched before any variant.
        NUVRA_TRY_VOID(expression_literals(*e.inner));
        for (const fluent::Variant& v : e.variants) NUVRA_TRY_VOID(literals(v.value));
        return {};
      default: return {};
    }
  }

  // All text elements of a pattern are checked before any of its literals, so a pattern with both
  // kinds of fault reports the text fault.
  I18nResult<void> pattern(const fluent::Pattern& p) const {
    NUVRA_TRY_VOID(texts(p));
    return literals(p);
  }

  // Value first, then each attribute.
  I18nResult<void> entry(const fluent::Entry& e) const {
    if (e.has_value) NUVRA_TRY_VOID(pattern(e.value));
    for (const fluent::Attribute& a : e.attributes) NUVRA_TRY_VOID(pattern(a.value));
    return {};
  }
};

// Stops at the first failure: source digest, then every message key, then every term key, then
// bidi controls across all messages and then all terms, each group in map order.
I18nResult<void> check_catalog(const LinkCatalog& catalog) {
  static const ParsedCatalog EMPTY;
  // A catalog with no parsed catalog goes through the same checks against a static
  // default-constructed one, so it is never dereferenced while null.
  const ParsedCatalog& parsed = catalog.parsed ? *catalog.parsed : EMPTY;
  if (catalog.source_digest != parsed.digest)
    return nuvra::unexpected(make_i18n_error("I18N_LINK_UNIT_SOURCE_DIGEST",
                                             "link catalog " + catalog.path + " has inconsistent source digests"));
  // Each map key must equal the name in its own entry's identifier; a key filed under another
  // entry's name fails here.
  for (const auto& [name, entry] : parsed.messages)
    if (name != entry->id.name.text)
      return nuvra::unexpected(make_i18n_error("I18N_LINK_UNIT_MESSAGE_ID",
                                               "link catalog " + catalog.path + " has inconsistent message metadata"));
  for (const auto& [name, entry] : parsed.terms)
    if (name != entry->id.name.text)
      return nuvra::unexpected(make_i18n_error("I18N_LINK_UNIT_TERM_ID",
                                               "link catalog " + catalog.path + " has inconsistent term metadata"));
  for (const auto& [name, entry] : parsed.messages) NUVRA_TRY_VOID((BidiCheck{catalog, name}.entry(*entry)));
  for (const auto& [name, entry] : parsed.terms) {
    // Terms are reported under a leading hyphen, the form a term id takes in Fluent source.
    const std::string id = "-" + std::string(name);
    NUVRA_TRY_VOID((BidiCheck{catalog, id}.entry(*entry)));
  }
  return {};
}

}  // namespace

// Checks the whole unit before any catalog: schema version, compiler version, recomputed revision,
// then duplicate catalogs. Each catalog's own checks follow, and the first failure is returned.
I18nResult<void> check_link_unit(const LinkUnit& unit) {
  if (unit.schema_version != LINK_UNIT_SCHEMA_VERSION)
    return nuvra::unexpected(make_i18n_error(
        "I18N_LINK_UNIT_SCHEMA", "expected link-unit schema 1, got " + std::to_string(unit.schema_version)));
  if (unit.compiler_version != LINK_UNIT_COMPILER_VERSION)
    return nuvra::unexpected(make_i18n_error("I18N_LINK_UNIT_COMPILER", "link unit uses compiler " +
                                                                            unit.compiler_version + ", expected " +
                                                                            std::string(LINK_UNIT_COMPILER_VERSION)));
  auto revision = link_unit_revision(unit.packages, unit.catalogs);
  // Failing to compute the revision is reported as a JSON error, distinct from a mismatch.
  if (!revision) return nuvra::unexpected(link_unit_json_error(revision.error()));
  if (*revision != unit.revision)
    return nuvra::unexpected(
        make_i18n_error("I18N_LINK_UNIT_REVISION", "link-unit semantic revision does not match its contents"));
  // The views point into the catalogs' own strings, which outlive this set. Two catalogs with the
  // same path, package and locale fail even when the rest of their fields differ.
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> seen;
  for (const LinkCatalog& c : unit.catalogs) {
    if (!seen.emplace(c.path, c.package, c.locale).second)
      return nuvra::unexpected(make_i18n_error("I18N_LINK_UNIT_DUPLICATE_CATALOG",
                                               "link unit holds catalog " + c.path + " of package " + c.package +
                                                   " for locale " + c.locale + " twice"));
  }
  // Catalogs are checked only after every one has passed the duplicate scan.
  for (const LinkCatalog& c : unit.catalogs) NUVRA_TRY_VOID(check_catalog(c));
  return {};
}

// Parsing and checking happen in one call: text that parses but fails a check yields the check's
// error and no unit.
I18nResult<LinkUnit> load_link_unit(std::string_view text) {
  auto unit = read_link_unit(text);
  if (!unit)
    return nuvra::unexpected(
        make_i18n_error("I18N_LINK_UNIT_JSON", "invalid compiled link unit: " + unit.error().display()));
  NUVRA_TRY_VOID(check_link_unit(*unit));
  return std::move(unit).value();
}

}  // namespace nuvra::i18n
