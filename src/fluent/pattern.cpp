// Fluent parser, inside an entry: patterns (multi-line text, its common indent and the
// placeables in it) and expressions (literals, references, calls, selects). Nesting is
// counted at every placeable and call and bounded by MAX_NESTING_DEPTH.
#include <unordered_set>

#include "fluent/internal/parser.h"

namespace nuvra::fluent::internal {

// Fails before consuming anything, so pos still points at the offending character; on success it
// takes one identifier-start character and then every identifier character after it.
Parsed<Identifier> Parser::parse_identifier() {
  if (!is_id_start(ch(pos))) return fail(ErrorKind::ExpectedIdentifier);
  uint32_t start = pos++;
  while (is_id_char(ch(pos))) ++pos;
  return Identifier{slice(start, pos)};
}

// A pattern either starts on the line of its "=" (or variant key) or on an indented
// line below it. Only in the second case does the first line's indent count towards
// the common indent.
// Only a pattern of CRs read as blanks (LoneCr::LineEnd) can come out empty; it is none,
// and the cursor stays at its end, where attributes or the next variant may follow.
Parsed<OptionalPattern> Parser::parse_optional_pattern() {
  // p is only a lookahead here: pos is moved just when a pattern is really parsed, so an absent
  // value leaves the cursor where the caller left it.
  uint32_t p = skip_blank_inline(pos);
  bool is_block = false;
  if (ch(p) == '\n' || ch(p) == END) {
    p = skip_blank_block(p);
    // No indented line follows, so there is no value; pos stays before the blanks, so the caller
    // still finds the line end.
    if (!is_value_continuation(p)) return OptionalPattern{};
    is_block = true;
  }
  pos = p;
  NUVRA_TRY(Pattern pattern, parse_pattern(is_block));
  // The pattern counts as present only if something survives dedent and trimming, e.g. not a value
  // made of CRs that are read as blanks.
  return OptionalPattern{!pattern.elements.empty(), pattern};
}

Parsed<Pattern> Parser::parse_pattern(bool is_block) {
  // parts is a stack shared with nested patterns (variant values inside placeables); each pattern
  // finishes only the entries above its own mark.
  size_t mark = parts.size();
  // UINT32_MAX means no indented line has been seen yet; for an inline first line it stays so
  // until a continuation line narrows it.
  uint32_t common_indent = UINT32_MAX;
  if (is_block) {
    uint32_t line = pos;
    pos = skip_blank_inline(pos);
    // Fields are (line end, line start, indent end); here both line fields are the same position,
    // so no line feed is emitted, only the indent.
    parts.push_back({PartKind::Indent, line, line, pos});
    common_indent = pos - line;
  }
  bool is_first = true;
  while (pos < n) {
    int c = ch(pos);
    if (c == '\n') {
      uint32_t line_ends = pos;
      uint32_t line = skip_blank_block(pos);
      // The '\n' is left unconsumed, so the caller's expect_line_end and attribute or variant
      // parsing see it.
      if (!is_value_continuation(line)) break;
      uint32_t indent_end = skip_blank_inline(line);
      if (ch(indent_end) == '{') {
        // A placeable that starts a line: if it fails, the pattern ends before its line.
        Marks saved = marks();
        parts.push_back({PartKind::Indent, line_ends, line, indent_end});
        pos = indent_end;
        Parsed<const Expression*> placeable = parse_placeable();
        if (!placeable.ok()) {
          // Unlike a placeable later in a line, this failure does not fail the pattern: the error
          // is deferred, the Indent part pushed above is rolled back with the marks, and pos
          // returns to the line end.
          defer(placeable.error());
          restore(saved);
          pos = line_ends;
          break;
        }
        parts.push_back({PartKind::Placeable, 0, 0, 0, placeable.value()});
        // Counted only after success, so a line that ends the pattern does not narrow the common
        // indent.
        common_indent = std::min(common_indent, indent_end - line);
        continue;
      }
      // Only the indent is consumed here; the line's text is read by the next iteration.
      pos = indent_end;
      common_indent = std::min(common_indent, pos - line);
      parts.push_back({PartKind::Indent, line_ends, line, pos});
      continue;
    }
    if (c == '{') {
      Parsed<const Expression*> placeable = parse_placeable();
      if (!placeable.ok()) {
        // is_first is only cleared by text or a placeable, not by indents, so this tells whether
        // the pattern failed before producing any content.
        pattern_failed_at_first = is_first;
        return nuvra::unexpected(placeable.error());
      }
      parts.push_back({PartKind::Placeable, 0, 0, 0, placeable.value()});
      is_first = false;
      continue;
    }
    if (c == '}') {
      pattern_failed_at_first = is_first;
      return fail(ErrorKind::UnbalancedClosingBrace);
    }
    uint32_t start = pos;
    // The next iteration looks at whatever character text_end stopped at.
    pos = text_end(pos);
    parts.push_back({PartKind::Text, start, pos});
    is_first = false;
  }
  return finish_pattern(mark, common_indent);
}

void Parser::append_text(uint32_t start, uint32_t end) {
  // Empty ranges add nothing, e.g. the remaining indent when a line is indented exactly by the
  // common indent.
  if (start == end) return;
  // A piece that starts where the last text element ends extends it: [10,11) then [11,12) become
  // one slice [10,12), so one element can span several lines.
  if (!elements.empty() && elements.back().kind == PatternElementKind::TextElement &&
      elements.back().text.end == start) {
    elements.back().text = slice(elements.back().text.start, end);
    return;
  }
  elements.push_back({PatternElementKind::TextElement, slice(start, end), nullptr});
}

// Dedents and trims the parts above `mark` into pattern elements. Each line start keeps
// one line feed per line end before it (the LF byte itself, so CR LF gives "\n") and the
// part of its indent beyond the common indent; the pattern's trailing spaces and line
// feeds are dropped. Example, common indent 4:
//   "key =\n    a\n\n      b"  gives the slices "a\n\n" and "  b" (pieces that touch in
//   the source merge; the removed indent separates the two).
Pattern Parser::finish_pattern(size_t mark, uint32_t common_indent) {
  elements.clear();  // parts of nested patterns were finished already; no re-entry here
  for (size_t i = mark; i < parts.size(); ++i) {
    const RawPart& part = parts[i];
    switch (part.kind) {
      case PartKind::Text:
        append_text(part.a, part.b);
        break;
      case PartKind::Indent: {
        for (uint32_t q = part.a; q < part.b; ++q)
          if (src[q] == '\n') append_text(q, q + 1);
        uint32_t indent = part.c - part.b;
        append_text(part.b + std::min(indent, common_indent), part.c);
        break;
      }
      case PartKind::Placeable:
        elements.push_back({PatternElementKind::Placeable, {}, part.expression});
        break;
    }
  }
  // Trimming walks back over whole text elements: one made only of blanks is dropped and the one
  // before is examined, but a placeable stops the walk.
  while (!elements.empty() && elements.back().kind == PatternElementKind::TextElement) {
    Slice& text = elements.back().text;
    uint32_t end = text.end;
    while (end > text.start && (src[end - 1] == ' ' || src[end - 1] == '\n' || (cr_is_blank && src[end - 1] == '\r')))
      --end;
    if (end > text.start) {
      text = slice(text.start, end);
      break;
    }
    elements.pop_back();
  }
  // Drops only this pattern's parts, so an enclosing pattern's parts below mark are left for it to
  // finish.
  parts.resize(mark);
  // elements is reused by the next finish_pattern, so the result is copied into the arena.
  return Pattern{copy_list(arena, elements.data(), elements.size())};
}

Parsed<const Expression*> Parser::parse_placeable() {
  // enter() runs before the '{' is consumed, so a refusal leaves pos on the brace.
  NUVRA_TRY_VOID(enter());
  Nesting nesting{depth};
  ++pos;  // '{'
  // skip_blank (not the inline form) lets an expression inside braces start on a later line.
  pos = skip_blank(pos);
  NUVRA_TRY(Expression expression, parse_expression());
  NUVRA_TRY_VOID(expect('}', "}"));
  return make_node(arena, expression);
}

Parsed<Expression> Parser::parse_expression() {
  NUVRA_TRY(Expression selector, parse_inline_expression());
  pos = skip_blank(pos);
  if (ch(pos) == '-') {
    // A lone '-' is not consumed; the caller's expect('}') then reports it.
    if (ch(pos + 1) != '>') return selector;
    // Message references and placeables are refused as selectors, and so is a term without an
    // attribute; literals, variables, functions and term attributes pass.
    switch (selector.kind) {
      case ExpressionKind::MessageReference:
        return fail(selector.has_attribute ? ErrorKind::MessageAttributeAsSelector : ErrorKind::MessageAsSelector);
      case ExpressionKind::TermReference:
        if (!selector.has_attribute) return fail(ErrorKind::TermAsSelector);
        break;
      case ExpressionKind::Placeable:
        return fail(ErrorKind::PlaceableAsSelector);
      default:
        break;
    }
    pos += 2;  // "->"
    pos = skip_blank_inline(pos);
    // After "->" only blanks may follow on that line; the variants start on the lines below.
    NUVRA_TRY_VOID(expect_line_end());
    NUVRA_TRY(List<Variant> list, parse_variants());
    Expression select;
    select.kind = ExpressionKind::Select;
    select.inner = make_node(arena, selector);
    select.variants = list;
    return select;
  }
  if (selector.kind == ExpressionKind::TermReference && selector.has_attribute)
    return fail(ErrorKind::TermAttributeAsPlaceable);
  return selector;
}

Parsed<List<Variant>> Parser::parse_variants() {
  // variants is a stack shared with nested selects; this call owns only the entries above mark.
  size_t mark = variants.size();
  bool has_default = false;
  pos = skip_blank(pos);
  while (is_variant_start(pos)) {
    Variant variant;
    if (ch(pos) == '*') {
      if (has_default) return fail(ErrorKind::MultipleDefaultVariants);
      ++pos;
      variant.is_default = has_default = true;
    }
    // A '*' must be followed at once by '['.
    NUVRA_TRY_VOID(expect('[', "["));
    pos = skip_blank(pos);
    int c = ch(pos);
    if (c == END) return fail(ErrorKind::ExpectedVariantKey);
    // A key that starts with a digit or '-' must be a whole number literal; "[-x]" fails with
    // ExpectedDigit instead of being read as an identifier.
    if (is_digit(c) || c == '-') {
      NUVRA_TRY(Slice key, parse_number());
      variant.key_kind = VariantKeyKind::NumberLiteral;
      variant.key = key;
    } else {
      NUVRA_TRY(Identifier key, parse_identifier());
      variant.key = key.name;
    }
    pos = skip_blank(pos);
    NUVRA_TRY_VOID(expect(']', "]"));
    NUVRA_TRY(OptionalPattern value, parse_optional_pattern());
    // An empty value such as "[one]" followed by the line end is an error for a variant.
    if (!value.present) return fail(ErrorKind::MissingValue);
    variant.value = value.pattern;
    variants.push_back(variant);
    // parse_optional_pattern stops at a '\n' or the end, and each variant must end there before
    // the next is looked for.
    NUVRA_TRY_VOID(expect_line_end());
    pos = skip_blank(pos);
  }
  // An empty select is reported as missing variants before the missing default is checked.
  if (variants.size() == mark) return fail(ErrorKind::MissingVariants);
  if (!has_default) return fail(ErrorKind::MissingDefaultVariant);
  return take(variants, mark);
}

Parsed<Expression> Parser::parse_inline_expression() {
  Expression expression;
  int c = ch(pos);
  if (c == '{') {
    NUVRA_TRY(const Expression* inner, parse_placeable());
    expression.kind = ExpressionKind::Placeable;
    expression.inner = inner;
    return expression;
  }
  // Tried before the '-' branch below, so a '-' that is_number_start accepts is read as a number,
  // never as a term.
  if (is_number_start(pos)) {
    NUVRA_TRY(Slice value, parse_number());
    expression.kind = ExpressionKind::NumberLiteral;
    expression.value = value;
    return expression;
  }
  if (c == '"') {
    NUVRA_TRY(Slice value, parse_string());
    expression.kind = ExpressionKind::StringLiteral;
    expression.value = value;
    return expression;
  }
  if (c == '$') {
    ++pos;
    NUVRA_TRY(Identifier id, parse_identifier());
    expression.kind = ExpressionKind::VariableReference;
    expression.id = id;
    return expression;
  }
  if (c == '-') {
    ++pos;
    expression.kind = ExpressionKind::TermReference;
    NUVRA_TRY(Identifier id, parse_identifier());
    expression.id = id;
    // The '.' of an attribute must follow the identifier directly; blanks are allowed only before
    // '('.
    if (ch(pos) == '.') {
      ++pos;
      NUVRA_TRY(Identifier attribute, parse_identifier());
      expression.attribute = attribute;
      expression.has_attribute = true;
    }
    // Another lookahead: without '(' the blanks stay unconsumed.
    uint32_t p = skip_blank(pos);
    if (ch(p) == '(') {
      pos = p;
      NUVRA_TRY(CallArguments arguments, parse_call_arguments());
      expression.arguments = arguments;
      expression.has_arguments = true;
    }
    return expression;
  }
  if (is_id_start(c)) {
    NUVRA_TRY(Identifier id, parse_identifier());
    expression.id = id;
    uint32_t p = skip_blank(pos);
    if (ch(p) == '(') {
      // Only names that is_function_name accepts may be called; any other identifier followed by
      // '(' is an error.
      if (!is_function_name(id.name.text)) return fail(ErrorKind::InvalidCallee);
      pos = p;
      NUVRA_TRY(CallArguments arguments, parse_call_arguments());
      expression.kind = ExpressionKind::FunctionReference;
      expression.arguments = arguments;
      expression.has_arguments = true;
      return expression;
    }
    expression.kind = ExpressionKind::MessageReference;
    if (ch(pos) == '.') {
      ++pos;
      NUVRA_TRY(Identifier attribute, parse_identifier());
      expression.attribute = attribute;
      expression.has_attribute = true;
    }
    return expression;
  }
  return fail(ErrorKind::ExpectedInlineExpression);
}

Parsed<CallArguments> Parser::parse_call_arguments() {
  NUVRA_TRY_VOID(enter());
  Nesting nesting{depth};
  ++pos;  // '('
  pos = skip_blank(pos);
  // Both lists are shared stacks, since an argument may itself be a call that pushes its own
  // arguments.
  size_t positional_mark = positional.size();
  size_t named_mark = named.size();
  // Names are compared linearly while few; a long argument list switches to a set so
  // that a pathological call stays linear.
  std::unordered_set<std::string_view> names;
  // "()" skips the loop, and so does a ')' after a trailing comma, so "f(a,)" is accepted.
  while (ch(pos) != ')') {
    NUVRA_TRY(Expression argument, parse_inline_expression());
    pos = skip_blank(pos);
    if (ch(pos) == ':') {
      // Only a bare identifier, parsed as a message reference without attribute, may name an
      // argument.
      if (argument.kind != ExpressionKind::MessageReference || argument.has_attribute)
        return fail(ErrorKind::InvalidArgumentName);
      ++pos;
      pos = skip_blank(pos);
      NamedArgument arg;
      arg.name = argument.id;
      // Named values must be number or string literals; references and calls are refused.
      if (is_number_start(pos)) {
        NUVRA_TRY(Slice value, parse_number());
        arg.value_kind = LiteralKind::Number;
        arg.value = value;
      } else if (ch(pos) == '"') {
        NUVRA_TRY(Slice value, parse_string());
        arg.value_kind = LiteralKind::String;
        arg.value = value;
      } else {
        return fail(ErrorKind::ExpectedLiteral);
      }
      std::string_view name = arg.name.name.text;
      bool repeated = false;
      size_t count = named.size() - named_mark;
      // The set is built lazily: at the 16th name it is filled with the earlier ones, and each
      // later name is added by the same insert that tests it.
      if (count < 16) {
        for (size_t i = named_mark; i < named.size() && !repeated; ++i) repeated = named[i].name.name.text == name;
      } else {
        if (names.empty())
          for (size_t i = named_mark; i < named.size(); ++i) names.insert(named[i].name.name.text);
        repeated = !names.insert(name).second;
      }
      if (repeated) return fail(ErrorKind::DuplicateNamedArgument, name);
      named.push_back(arg);
    } else if (named.size() > named_mark) {
      return fail(ErrorKind::PositionalAfterNamed);
    } else {
      positional.push_back(argument);
    }
    pos = skip_blank(pos);
    if (ch(pos) != ',') break;
    ++pos;
    pos = skip_blank(pos);
  }
  NUVRA_TRY_VOID(expect(')', ")"));
  CallArguments arguments;
  arguments.positional = take(positional, positional_mark);
  arguments.named = take(named, named_mark);
  return arguments;
}

Parsed<Slice> Parser::parse_number() {
  uint32_t start = pos;
  // Accepts "-1" and "1.5" but refuses "1." and "-" through parse_digits; the slice keeps the raw
  // text, sign included.
  if (ch(pos) == '-') ++pos;
  NUVRA_TRY_VOID(parse_digits());
  if (ch(pos) == '.') {
    ++pos;
    NUVRA_TRY_VOID(parse_digits());
  }
  return slice(start, pos);
}

Done Parser::parse_digits() {
  if (!is_digit(ch(pos))) return fail(ErrorKind::ExpectedDigit);
  while (is_digit(ch(pos))) ++pos;
  return {};
}

// The raw text between the quotes; escapes are checked but not decoded.
Parsed<Slice> Parser::parse_string() {
  ++pos;  // '"'
  uint32_t start = pos;
  // A string cannot span lines: a '\n' ends the scan just like the end of input.
  while (pos < n && ch(pos) != '"' && ch(pos) != '\n') {
    if (src[pos] != '\\') {
      ++pos;
      continue;
    }
    uint32_t backslash = pos++;
    int c = ch(pos);
    if (c == '\\' || c == '"') {
      ++pos;
    } else if (c == 'u' || c == 'U') {
      ++pos;
      for (int i = 0, digits = c == 'u' ? 4 : 6; i < digits; ++i, ++pos) {
        if (is_hex_digit(ch(pos))) continue;
        // The error text runs from the backslash through the bad character, whole even when it is
        // multibyte, but never includes a newline.
        uint32_t end = ch(pos) == '\n' ? pos : char_range(pos).end;
        return fail(ErrorKind::InvalidUnicodeEscape, src.substr(backslash, end - backslash));
      }
    } else if (c == END || c == '\n') {
      return fail(ErrorKind::UnterminatedString);
    } else {
      return fail(ErrorKind::UnknownEscape, src.substr(backslash, char_range(pos).end - backslash));
    }
  }
  // The loop also stops at a '\n' or the end, and both are reported as unterminated.
  if (ch(pos) != '"') return fail(ErrorKind::UnterminatedString);
  Slice raw = slice(start, pos);
  // The closing quote is consumed after the slice is taken, so it is not part of the value.
  ++pos;
  return raw;
}

}  // namespace nuvra::fluent::internal
