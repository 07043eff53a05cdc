// Strings for the expression parser: implicit concatenation into string, bytes, f-string
// or t-string expressions, and the f-/t-string body (literal elements, replacement fields
// with debug text, conversion and nested format specs) from the tokenizer's parts.
#include <cstring>
#include <string>

#include "python_parser/expression_parser.h"

namespace nuvra::python_parser {

namespace {

// The parts, all of kind T, as a list of T in the arena.
template <class T>
std::span<T*> parts_as(const ArenaList<StringPart*>& parts, Arena& arena) {
  // No parts gives an empty span without touching the arena.
  if (parts.empty()) return {};
  // The caller must already know that every part is a T; each pointer is cast with static_cast and
  // never checked. parse_strings ensures this through its any_* flags before it calls here.
  auto* out = static_cast<T**>(arena.allocate(sizeof(T*) * parts.size(), alignof(T*)));
  for (size_t i = 0; i < parts.size(); ++i) out[i] = static_cast<T*>(parts.data()[i]);
  return {out, parts.size()};
}

// The parts' values joined: the one part's own value, or a text in the arena.
template <class T>
std::string_view joined_values(std::span<T*> parts, Arena& arena) {
  // A single part's value is returned as it is, with no copy.
  if (parts.size() == 1) return parts[0]->value;
  size_t size = 0;
  for (const T* p : parts) size += p->value.size();
  // When every part's value is empty, the result is an empty view and nothing is allocated.
  if (size == 0) return {};
  auto* out = static_cast<char*>(arena.allocate(size, 1));
  size_t at = 0;
  for (const T* p : parts) {
    if (p->value.empty()) continue;
    std::memcpy(out + at, p->value.data(), p->value.size());
    at += p->value.size();
  }
  return {out, size};
}

}  // namespace

// Consecutive string tokens form one expression (implicit concatenation); its kind comes
// from its parts: any f-string part makes an f-string, t-strings mix with nothing else,
// bytes mix only with bytes.
Expr* ExpressionParser::parse_strings() {
  uint32_t start = cur().range.start;
  ArenaList<StringPart*> parts{arena_};
  bool any_bytes = false, any_text = false, any_f = false, any_t = false, any_plain = false;
  while (true) {
    TokenKind k = peek();
    if (k == TokenKind::String) {
      const Token& t = bump();
      StringFlags flags{t.string_flags};
      // The body lies between the quotes, after any prefix. For rb"ab" at offsets 10..16, the
      // quote is found at 2, so body_start is 13 and body_end is 15, which gives "ab".
      std::string_view text = src_.substr(t.range.start, t.range.size());
      uint32_t quote = static_cast<uint32_t>(text.find(flags.quote_char()));
      uint32_t body_start = t.range.start + quote + flags.quote_len();
      uint32_t body_end = t.range.end - flags.quote_len();
      SyntaxError err;
      auto value = decode_literal(src_.substr(body_start, body_end - body_start), body_start, flags, arena_, err);
      if (!value) {
        // Only the first error is kept. A later failure never overwrites it.
        if (!error_) error_ = err;
        return nullptr;
      }
      if (flags.is_bytes()) {
        BytesLiteral* b = arena_.make<BytesLiteral>();
        b->range = t.range;
        b->kind = StringPartKind::Bytes;
        b->flags = flags;
        b->value = *value;
        parts.push_back(b);
        any_bytes = true;
      } else {
        StringLiteral* s = arena_.make<StringLiteral>();
        s->range = t.range;
        s->kind = StringPartKind::String;
        s->flags = flags;
        s->value = *value;
        parts.push_back(s);
        // any_plain marks non-interpolated text, so a t-string can be rejected next to it.
        // any_text alone would also count f-strings.
        any_text = any_plain = true;
      }
    } else if (k == TokenKind::FStringStart || k == TokenKind::TStringStart) {
      InterpolatedString* p = parse_interpolated_string();
      if (p == nullptr) return nullptr;
      parts.push_back(p);
      any_text = true;
      (k == TokenKind::TStringStart ? any_t : any_f) = true;
    } else {
      break;
    }
  }
  // prev_end_ is the end of the last token consumed, so the range spans every concatenated token.
  ByteRange range{start, prev_end_};
  // The t-string check comes first, so t"a" b"c" reports MixedTString rather than MixedBytes.
  if (any_t && (any_f || any_plain || any_bytes)) return fail(SyntaxErrorCode::MixedTString, range);
  // f"x" b"y" and "x" b"y" both end here.
  if (any_bytes && any_text) return fail(SyntaxErrorCode::MixedBytes, range);
  if (any_t) {
    TStringExpr* e = new_node<TStringExpr>(arena_, range);
    e->parts = parts_as<InterpolatedString>(parts, arena_);
    return e;
  }
  if (any_f) {
    FStringExpr* e = new_node<FStringExpr>(arena_, range);
    // An f-string keeps its mixed StringLiteral and InterpolatedString parts as they are, so no
    // cast is needed.
    e->parts = parts.span();
    return e;
  }
  if (any_bytes) {
    BytesExpr* e = new_node<BytesExpr>(arena_, range);
    e->parts = parts_as<BytesLiteral>(parts, arena_);
    e->value = joined_values(e->parts, arena_);
    return e;
  }
  StringExpr* e = new_node<StringExpr>(arena_, range);
  e->parts = parts_as<StringLiteral>(parts, arena_);
  e->value = joined_values(e->parts, arena_);
  return e;
}

InterpolatedString* ExpressionParser::parse_interpolated_string() {
  // Nested fields recurse through parse_interpolation and back here, so the depth guard bounds the
  // recursion.
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& start = bump();
  StringFlags flags{start.string_flags};
  bool is_t = start.kind == TokenKind::TStringStart;
  TokenKind end_kind = is_t ? TokenKind::TStringEnd : TokenKind::FStringEnd;
  InterpolatedString* part = arena_.make<InterpolatedString>();
  part->kind = is_t ? StringPartKind::TString : StringPartKind::FString;
  part->flags = flags;
  ArenaList<InterpolatedElement*> elements{arena_};
  if (!parse_elements(flags, /*in_spec=*/false, elements)) return nullptr;
  if (peek() != end_kind) return fail_here(SyntaxErrorCode::UnterminatedFString), nullptr;
  const Token& end = bump();
  // The range runs from the start token through the end token, prefix and quotes included.
  part->range = {start.range.start, end.range.end};
  part->elements = elements.span();
  return part;
}

// Literal texts and replacement fields up to the string's end token (or, in a format
// spec, up to the field's closing "}", which is left for the caller).
bool ExpressionParser::parse_elements(StringFlags flags, bool in_spec, ArenaList<InterpolatedElement*>& out) {
  while (true) {
    TokenKind k = peek();
    if (k == TokenKind::FStringMiddle || k == TokenKind::TStringMiddle) {
      const Token& t = bump();
      SyntaxError err;
      // In a spec a doubled brace cannot occur (the tokenizer splits at every brace), so
      // the same decoder serves both.
      auto value = decode_fstring_text(src_.substr(t.range.start, t.range.size()), t.range.start, flags, arena_, err);
      if (!value) {
        if (!error_) error_ = err;
        return false;
      }
      LiteralElement* l = arena_.make<LiteralElement>();
      l->range = t.range;
      l->kind = ElementKind::Literal;
      l->value = *value;
      out.push_back(l);
    } else if (k == TokenKind::LBrace) {
      InterpolationElement* e = parse_interpolation(flags);
      if (e == nullptr) return false;
      out.push_back(e);
    } else {
      // At a string's end, any other token stops the loop. Inside a spec, only the "}" that closes
      // the field may stop it.
      if (in_spec && k != TokenKind::RBrace) {
        fail_here(SyntaxErrorCode::FStringExpectedRBrace);
        return false;
      }
      // The stopping token is not consumed. The caller checks it and takes it.
      return true;
    }
  }
}

InterpolationElement* ExpressionParser::parse_interpolation(StringFlags flags) {
  DepthGuard guard(*this);
  if (!guard.ok()) return fail_here(SyntaxErrorCode::TooDeep);
  const Token& open = bump();
  // This catches a field with no expression, such as "{}", "{!r}", "{:x}" or "{=}".
  if (peek() == TokenKind::RBrace || peek() == TokenKind::Exclamation || peek() == TokenKind::Colon ||
      peek() == TokenKind::Equal) {
    return fail_here(SyntaxErrorCode::FStringEmptyExpression);
  }
  uint32_t expr_first = cur().range.start;
  Expr* e = peek() == TokenKind::Yield ? parse_yield() : parse_star_expressions(/*allow_named=*/false);
  if (e == nullptr) return nullptr;
  InterpolationElement* field = arena_.make<InterpolationElement>();
  field->kind = ElementKind::Interpolation;
  field->expression = e;
  // This is captured before "=" is consumed, so it marks the end of the expression's last token.
  uint32_t expr_last = prev_end_;
  if (peek() == TokenKind::Equal) {
    bump();
    DebugText* debug = arena_.make<DebugText>();
    // For f"{ x = }" the brace ends at 3 and x starts at 4, so leading is " ". expr_last is 5 and
    // "}" starts at 8, so trailing is " = ", which includes the "=" itself.
    debug->leading = src_.substr(open.range.end, expr_first - open.range.end);
    uint32_t after = cur().range.start;
    debug->trailing = src_.substr(expr_last, after - expr_last);
    field->debug_text = debug;
  }
  if (peek() == TokenKind::Exclamation) {
    const Token& bang = bump();
    const Token& name = cur();
    std::string_view text = src_.substr(name.range.start, name.range.size());
    // The conversion must be one name token directly after "!", with no gap, and must be s, r or
    // a. So "!r" passes, while "! r" and "!x" fail.
    if (name.kind != TokenKind::Name || name.range.start != bang.range.end || text.size() != 1 ||
        (text[0] != 's' && text[0] != 'r' && text[0] != 'a')) {
      // The error points at the name when there is one, otherwise at the "!".
      return fail(SyntaxErrorCode::FStringInvalidConversion, name.kind == TokenKind::Name ? name.range : bang.range);
    }
    bump();
    field->conversion = text[0] == 's' ? Conversion::Str : text[0] == 'r' ? Conversion::Repr : Conversion::Ascii;
  }
  if (peek() == TokenKind::Colon) {
    const Token& colon = bump();
    FormatSpec* spec = arena_.make<FormatSpec>();
    ArenaList<InterpolatedElement*> elements{arena_};
    // Nested fields inside the spec recurse back through parse_elements. The spec's closing "}" is
    // left in place.
    if (!parse_elements(flags, /*in_spec=*/true, elements)) return nullptr;
    // The spec covers the text from just after ":" up to the unconsumed "}".
    spec->range = {colon.range.end, cur().range.start};
    spec->elements = elements.span();
    field->format_spec = spec;
  }
  // Once the expression, debug "=", conversion and spec are done, only "}" may follow.
  if (peek() != TokenKind::RBrace) return fail_here(SyntaxErrorCode::FStringExpectedRBrace);
  const Token& close = bump();
  field->range = {open.range.start, close.range.end};
  return field;
}

}  // namespace nuvra::python_parser
