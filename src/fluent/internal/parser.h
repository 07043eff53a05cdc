// Parser state shared by the two halves of the Fluent parser: entries, comments, Junk and
// attributes (parser.cpp), and patterns with their expressions (pattern.cpp). Recursive
// descent over bytes (every syntax character is ASCII) with one cursor `pos` that only
// moves forward; look-ahead works on local positions. Children are collected on scratch
// stacks and copied into the arena when their parent is finished.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fluent/fluent.h"
#include "fluent/internal/arena.h"
#include "util/result.h"
#include "util/utf8.h"

namespace nuvra::fluent::internal {

inline constexpr int END = -1;  // ch() at the end of input

inline bool is_id_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_id_char(int c) { return is_id_start(c) || is_digit(c) || c == '_' || c == '-'; }
inline bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Function names are upper-case identifiers: [A-Z][A-Z0-9_-]*.
inline bool is_function_name(std::string_view name) {
  if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
  });
}

// A pattern piece before dedenting. The common indent of a pattern is known only at its
// end, so line starts are kept as Indent parts and turned into text in finish_pattern.
enum class PartKind : uint8_t { Text, Indent, Placeable };
struct RawPart {
  PartKind kind = PartKind::Text;
  uint32_t a = 0;  // Text: start. Indent: start of the line ends before the line
  uint32_t b = 0;  // Text: end.   Indent: start of the line (its indent begins here)
  uint32_t c = 0;  //              Indent: end of the indent
  const Expression* expression = nullptr;
};

struct OptionalPattern {
  bool present = false;
  Pattern pattern;
};

template <class T>
using Parsed = Result<T, ParseError>;
using Done = Result<void, ParseError>;

struct Parser {
  std::string_view src;
  uint32_t n = 0;
  uint32_t pos = 0;
  uint32_t depth = 0;
  Arena& arena;

  // Scratch stacks: a node pushes its children above a mark and copies them out when it
  // is finished, so nested nodes reuse the same memory.
  std::vector<RawPart> parts;
  std::vector<PatternElement> elements;
  std::vector<Expression> positional;
  std::vector<NamedArgument> named;
  std::vector<Variant> variants;
  std::vector<Attribute> attributes;
  std::vector<Slice> comment_lines;

  // The error of the last construct that failed without failing its entry; it describes
  // the Junk that follows better than the error of re-reading that line as an entry.
  std::optional<ParseError> deferred;
  // Set when parse_pattern fails on its first element: the pattern as a whole did not
  // match, which an attribute may survive. A later element's failure leaves a pattern
  // that ends mid-line, which fails the entry.
  bool pattern_failed_at_first = false;

  // LoneCr::LineEnd: CRs are trailing blanks of a pattern, and these line ends begin with
  // a run of lone CRs: [first CR, past the LF or at the end of the source), in source
  // order. Found once up front, so reading a CR costs a search, not a scan of its run.
  bool cr_is_blank = false;
  std::vector<ByteRange> cr_line_ends;

  Parser(std::string_view source, Arena& a, LoneCr lone_cr = LoneCr::Text)
      : src(source), n(static_cast<uint32_t>(source.size())), arena(a), cr_is_blank(lone_cr == LoneCr::LineEnd) {
    if (cr_is_blank) find_cr_line_ends();
  }

  void find_cr_line_ends() {
    for (uint32_t p = 0; p < n; ++p) {
      if (src[p] != '\r') continue;
      uint32_t q = p;
      while (q < n && src[q] == '\r') ++q;
      if (q == n) cr_line_ends.push_back({p, n});
      else if (src[q] == '\n' && q - p > 1) cr_line_ends.push_back({p, q + 1});
      p = q;
    }
  }
  // The line end that a lone CR at p begins or lies in, if any.
  const ByteRange* cr_line_end(uint32_t p) const {
    if (cr_line_ends.empty()) return nullptr;
    auto it = std::upper_bound(cr_line_ends.begin(), cr_line_ends.end(), p,
                               [](uint32_t q, const ByteRange& r) { return q < r.start; });
    if (it == cr_line_ends.begin() || p >= (--it)->end) return nullptr;
    return &*it;
  }
  // Whether the CR at p begins a line end (or lies inside one).
  bool is_line_end_cr(uint32_t p) const {
    return (p + 1 < n && src[p + 1] == '\n') || cr_line_end(p) != nullptr;
  }

  // ---- characters. A line end reads as one '\n': LF, CR LF, and with LoneCr::LineEnd
  // also CRs before them or before the end; any other CR is an ordinary character.

  int ch(uint32_t p) const {
    if (p >= n) return END;
    auto c = static_cast<unsigned char>(src[p]);
    if (c == '\r' && is_line_end_cr(p)) return '\n';
    return c;
  }
  uint32_t after(uint32_t p) const {
    if (p >= n) return n;
    if (src[p] != '\r') return p + 1;
    if (p + 1 < n && src[p + 1] == '\n') return p + 2;
    const ByteRange* line_end = cr_line_end(p);
    return line_end ? line_end->end : p + 1;
  }
  Slice slice(uint32_t start, uint32_t end) const { return {src.substr(start, end - start), start, end}; }
  ByteRange char_range(uint32_t p) const {
    if (p >= n) return {n, n};
    if (ch(p) == '\n') return {p, after(p)};
    // A character's continuation bytes only, so malformed UTF-8 never stretches the range
    // over a line end.
    uint32_t last = std::min(n, p + utf8::sequence_length(static_cast<unsigned char>(src[p])));
    uint32_t end = p + 1;
    while (end < last && utf8::is_continuation(static_cast<unsigned char>(src[end]))) ++end;
    return {p, end};
  }

  Unexpected<ParseError> fail(ErrorKind kind, std::string_view detail = {}) const {
    return nuvra::unexpected(ParseError{kind, char_range(pos), detail});
  }

  // ---- look-ahead helpers: they take and return positions and leave `pos` alone.

  uint32_t skip_blank_inline(uint32_t p) const {
    while (ch(p) == ' ') ++p;
    return p;
  }
  // blank: spaces and line ends.
  uint32_t skip_blank(uint32_t p) const {
    while (ch(p) == ' ' || ch(p) == '\n') p = after(p);
    return p;
  }
  // blank_block: whole blank lines. Returns the start of the first non-blank line, or the
  // end of input (past trailing spaces).
  uint32_t skip_blank_block(uint32_t p) const {
    while (true) {
      uint32_t line_start = p;
      p = skip_blank_inline(p);
      if (ch(p) == '\n') {
        p = after(p);
        continue;
      }
      return ch(p) == END ? p : line_start;
    }
  }
  // Whether the line starting at p continues a pattern: an indented line that does not
  // begin with a character special at line start, or a placeable at any indent.
  bool is_value_continuation(uint32_t p) const {
    uint32_t q = skip_blank_inline(p);
    int c = ch(q);
    if (c == '{') return true;
    if (q == p || c == END) return false;
    return c != '}' && c != '.' && c != '[' && c != '*';
  }
  bool is_variant_start(uint32_t p) const {
    if (ch(p) == '*') p = after(p);
    return ch(p) == '[';
  }
  bool is_number_start(uint32_t p) const {
    int c = ch(p);
    if (c == '-') c = ch(p + 1);
    return is_digit(c);
  }

  // The hot loops: raw bytes, with CR checked only where it may start a line end.
  uint32_t line_end(uint32_t p) const {
    while (p < n && src[p] != '\n' && !(src[p] == '\r' && is_line_end_cr(p))) ++p;
    return p;
  }
  uint32_t text_end(uint32_t p) const {
    for (; p < n; ++p) {
      char c = src[p];
      if (c == '{' || c == '}' || c == '\n' || (c == '\r' && is_line_end_cr(p))) break;
    }
    return p;
  }

  Done expect(char c, std::string_view token) {
    if (ch(pos) != c) return fail(ErrorKind::ExpectedToken, token);
    pos = after(pos);
    return {};
  }
  Done expect_line_end() {
    if (ch(pos) == END) return {};
    if (ch(pos) != '\n') return fail(ErrorKind::ExpectedLineEnd);
    pos = after(pos);
    return {};
  }

  struct Marks {
    size_t parts, positional, named, variants;
  };
  Marks marks() const { return {parts.size(), positional.size(), named.size(), variants.size()}; }
  // Drops what a failed construct left on the stacks its caller keeps using.
  void restore(const Marks& m) {
    parts.resize(m.parts);
    positional.resize(m.positional);
    named.resize(m.named);
    variants.resize(m.variants);
  }
  void defer(const ParseError& error) {
    if (!deferred || deferred->range.start < error.range.start) deferred = error;
  }

  template <class T>
  List<T> take(std::vector<T>& stack, size_t mark) {
    List<T> list = copy_list(arena, stack.data() + mark, stack.size() - mark);
    stack.resize(mark);
    return list;
  }

  // Every cycle of the grammar (placeable in placeable, call in call, select variant
  // holding a placeable) passes through a placeable or a call, so nesting is counted there.
  struct Nesting {
    uint32_t& depth;
    ~Nesting() { --depth; }
  };
  Done enter() {
    if (depth >= MAX_NESTING_DEPTH) return fail(ErrorKind::NestingTooDeep);
    ++depth;
    return {};
  }

  // Entries (parser.cpp).
  void parse_resource(Resource& resource);
  Entry parse_entry_or_junk(std::vector<ParseError>& errors);
  Parsed<Entry> parse_entry();
  Parsed<Entry> parse_comment();
  bool is_next_line_comment(int level) const;
  Parsed<Entry> parse_message();
  Parsed<Entry> parse_term();
  Parsed<List<Attribute>> parse_attributes(bool first_is_required);
  Parsed<Attribute> parse_attribute(uint32_t dot, bool& failed_whole);

  // Patterns and expressions (pattern.cpp).
  Parsed<Identifier> parse_identifier();
  Parsed<OptionalPattern> parse_optional_pattern();
  Parsed<Pattern> parse_pattern(bool is_block);
  void append_text(uint32_t start, uint32_t end);
  Pattern finish_pattern(size_t mark, uint32_t common_indent);
  Parsed<const Expression*> parse_placeable();
  Parsed<Expression> parse_expression();
  Parsed<List<Variant>> parse_variants();
  Parsed<Expression> parse_inline_expression();
  Parsed<CallArguments> parse_call_arguments();
  Parsed<Slice> parse_number();
  Done parse_digits();
  Parsed<Slice> parse_string();
};

}  // namespace nuvra::fluent::internal
