// The state one template parse shares with its nested fragment parses, and the driver's
// stack of open elements. Internal to the template parser.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "template_parser/ast.h"
#include "template_parser/errors.h"
#include "template_parser/grammar/grammar.h"
#include "template_parser/language.h"
#include "template_parser/tag_rules.h"

namespace nuvra::template_parser {

// Shared by a parse and every nested parse (they all see the same objects).
struct ParserShared {
  SharedUserTagRules user_rules;        // never null (empty map when none was given)
  const ExpressionLanguage* backend;    // never null
  std::string_view source;              // the complete source of the outermost parse (the caller's)
  // Names introduced inside fragment attribute values, keyed by the attribute's span.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<Token>> fragment_scopes;
  bool view_source = false;  // tokens view `source` (the caller keeps it for the tree's life)
};

// Lines (LF only) and columns of positions in the text being parsed. A forward cursor
// answers positions met in increasing order, which is nearly all of them, at the cost of
// the bytes between them; the line table is built only if a position lies behind it.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text) : text_(text) {}
  TextIndex(const TextIndex&) = delete;
  TextIndex& operator=(const TextIndex&) = delete;
  // 1-based line and column (characters). The common step, a few bytes forward within the
  // text, is counted here; anything else goes to the general walk.
  LineCol at(uint32_t position) {
    if (position < offset_ || position - offset_ > kShortStep || position > text_.size()) return at_far(position);
    const char* data = text_.data();
    uint32_t i = offset_, line = line_, column = column_;  // in registers: the bytes read may alias members
    // Eight bytes at a time while they are ASCII other than a line feed (eight characters);
    // the rest byte by byte.
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u, kFeeds = 0x0A0A0A0A0A0A0A0Au;
    auto special = [&](uint32_t at) {  // the high bit of each byte that is a line feed or not ASCII
      uint64_t w;
      std::memcpy(&w, data + at, 8);
      uint64_t feeds = w ^ kFeeds;
      return (((feeds - kOnes) & ~feeds) | w) & kHigh;  // exact up to the first line feed
    };
    for (; position - i >= 8; i += 8)
      if (special(i)) break;
      else column += 8;
    // Under eight bytes left (most steps are): one word masked to them, where the text
    // holds a word from here.
    if (uint32_t rest = position - i; rest < 8 && text_.size() - i >= 8 &&
                                      !(special(i) & ((uint64_t{1} << (8 * rest)) - 1))) {
      column += rest;
      i = position;
    }
    for (; i < position; ++i) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else {
        column += (c & 0xC0) != 0x80;
      }
    }
    offset_ = position;
    line_ = line;
    column_ = column;
    return {line, column};
  }
  std::string_view text() const { return text_; }

 private:
  static constexpr uint32_t kShortStep = 64;  // bytes counted in place rather than searched

  LineCol at_far(uint32_t position);

  std::string_view text_;
  std::optional<LineIndex> lines_;  // built on the first position behind the cursor
  uint32_t offset_ = 0;             // the cursor: its position, line and column
  uint32_t line_ = 1;
  uint32_t column_ = 1;
};

struct ParserContext {
  ParserShared* shared;
  TextIndex* index;          // of the text this (possibly nested) parse walks
  uint32_t base_line = 0;
  uint32_t base_column = 0;
  uint32_t base_offset = 0;
  uint32_t fragment_depth = 0;
  // Per open body (index 0: the top level, then the driver's stack), whether it holds an
  // n-fill yet: kept by the driver while it runs, so that the grouping check does not walk
  // back over the siblings at every tag. Null: the check walks.
  std::vector<uint8_t>* body_holds_fill = nullptr;

  std::string_view source() const { return shared->source; }
  std::string_view text() const { return index->text(); }
  const UserTagRules& user_rules() const { return *shared->user_rules; }

  // A token for [start, end) of the text being parsed, in source coordinates.
  Token token(uint32_t start, uint32_t end) const {
    Token t;
    fill_token(t, start, end);
    return t;
  }
  // The same, written into a token the caller holds (no temporary to move and destroy).
  void fill_token(Token& out, uint32_t start, uint32_t end) const {
    LineCol lc = index->at(start);
    out.content = token_text(text().substr(start, end - start));
    out.start_index = start + base_offset;
    out.end_index = end + base_offset;
    out.line_col = {lc.line + base_line, lc.line == 1 ? lc.column + base_column : lc.column};
  }
  void fill_token(Token& out, grammar::MatchView m) const { fill_token(out, m.start(), m.end()); }
  // Text for a token: a view when `s` lies in the source and the tree may view it, else a copy.
  TokenText token_text(std::string_view s) const {
    // As addresses: the text may lie in another object (a nested parse's copied value).
    const auto at = reinterpret_cast<uintptr_t>(s.data()), from = reinterpret_cast<uintptr_t>(shared->source.data());
    bool inside = at >= from && at + s.size() <= from + shared->source.size();
    return shared->view_source && inside ? TokenText::view(s) : TokenText(s);
  }
  Token token(grammar::MatchView m) const { return token(m.start(), m.end()); }
  // Errors at a span of the text being parsed (shifted), or at a span already in source
  // coordinates (a token's).
  TemplateParseError error_at_match(grammar::MatchView m, std::string message) const {
    return error_at_span(source(), base_offset, m.start(), m.end(), std::move(message));
  }
  TemplateParseError error_at_token(const Token& t, std::string message) const {
    return error_at_source_span(source(), t.start_index, t.end_index, std::move(message));
  }
};

// One entry of the driver's stack of open elements.
struct OpenElement {
  // The node being built where it will live: start tag, introduced names and body as the
  // parse goes, end tag and comments when it closes. Never null.
  std::unique_ptr<NodeWithBody> node = std::make_unique<NodeWithBody>();
  std::vector<StaticNamedSlot> fragment_slots;

  HtmlStartTag& start_tag() { return node->start_tag; }
  const HtmlStartTag& start_tag() const { return node->start_tag; }
  Template& body() { return *node->body; }
  const Template& body() const { return *node->body; }
};

// ---------------------------------------------------------------------------------------
// Validation of a finished node (tag and attribute checks, slots and fills), ending with
// the attach step. `stack` is the driver's open elements (innermost last) and `top` the
// template being built; the node goes into the innermost open body, or into `top`.
ParseResult<void> validate_tag_attributes(Node&& node, std::vector<StaticNamedSlot> fragment_slots,
                                          std::vector<OpenElement>& stack, Template& top, const ParserContext& ctx);

// The three tag-rule checks that the n-raw element gets instead of the full validation.
ParseResult<void> check_client_directive(const Node& node, const ParserContext& ctx);
ParseResult<void> validate_tag_rules(const Node& node, const ParserContext& ctx);
ParseResult<void> validate_meta_attribute_placement(const Node& node, const ParserContext& ctx);

// The tag-name spelling check ("N-card", "n-IF").
ParseResult<void> check_tag_name_case(const Token& name, bool end_tag, const ParserContext& ctx);

// The static slot record of an n-slot node, if its name is static.
std::optional<StaticNamedSlot> static_named_slot_of(const Node& node);

// Attach step: sets contains_fills, then moves the node's slot records and comments into
// `container`, and the node into its elements. (Used variables are filled in at the end of
// the parse, by propagate_used_variables.)
void attach_node(Node&& node, std::vector<StaticNamedSlot> fragment_slots, Template& container);

}  // namespace nuvra::template_parser
