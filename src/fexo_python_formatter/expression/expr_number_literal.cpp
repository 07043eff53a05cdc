/*
 * Rewrites number literals into one spelling without changing their value. Integers get a
 * lower-case base letter and upper-case hexadecimal digits. Floats, and the body of imaginary
 * numbers, get a digit on each side of a bare point, a lower-case "e" and no "+" in the exponent.
 * Each normaliser returns nullopt when the text already has that spelling, and
 * format_number_literal then writes the literal as a slice of the source instead of as owned text.
 */
#include "fexo_python_formatter/expression/expr_number_literal.h"

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"

namespace nuvra::fexo_python {

// Only a leading "0" followed by "X", "O", "B" or "x" can change: lower-case "o" and "b" already
// match, while a lower-case "x" still needs its digits checked. For example, "0XabC" becomes
// "0xABC", while "0xABC" comes back equal and gives nullopt.
std::optional<std::string> normalize_integer_text(std::string_view text) {
  if (text.size() < 2 || text[0] != '0') return std::nullopt;
  const char letter = text[1];
  if (letter != 'X' && letter != 'O' && letter != 'B' && letter != 'x') return std::nullopt;
  const bool hex = letter == 'x' || letter == 'X';
  std::string out(text);
  out[1] = static_cast<char>(letter | 0x20);
  if (hex) {
    for (size_t i = 2; i < out.size(); ++i) {
      if (out[i] >= 'a' && out[i] <= 'f') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
  }
  if (out == text) return std::nullopt;
  return out;
}

// One pass copies the text and only touches the point and the exponent: "1.E+5" becomes "1.0e5",
// ".5" becomes "0.5" and "5." becomes "5.0".
std::optional<std::string> normalize_float_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  bool changed = false;
  if (!text.empty() && text[0] == '.') {
    out.push_back('0');
    changed = true;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E') {
      if (i > 0 && text[i - 1] == '.') {
        out.push_back('0');
        changed = true;
      }
      out.push_back('e');
      changed = changed || c == 'E';
      if (i + 1 < text.size() && text[i + 1] == '+') {
        ++i;
        changed = true;
      }
      continue;
    }
    out.push_back(c);
  }
  if (!text.empty() && text.back() == '.') {
    out.push_back('0');
    changed = true;
  }
  if (!changed) return std::nullopt;
  return out;
}

fexo_formatter::FormatResult format_number_literal(const python_parser::NumberExpr* number, fexo_formatter::Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  std::string_view text = ctx.source.substr(number->range.start, number->range.size());
  auto write_source = [&](ByteRange range) -> fexo_formatter::FormatResult {
    fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, range.end);
    return f.write_element(fexo_formatter::FormatElement::source_code_slice(
        slice, fexo_formatter::measure_text_width(ctx.source.substr(range.start, range.size()), ctx.options.indent_width)));
  };
  switch (number->number_kind) {
    case python_parser::NumberKind::Int:
      if (std::optional<std::string> normal = normalize_integer_text(text)) return write_owned_text(*normal, f);
      return write_source(number->range);
    case python_parser::NumberKind::Float:
      if (std::optional<std::string> normal = normalize_float_text(text)) return write_owned_text(*normal, f);
      return write_source(number->range);
    case python_parser::NumberKind::Complex: {
      // The last byte is the imaginary suffix, so the body is normalised as a float and "j" is
      // always written in lower case: "1.E2J" gives "1.0e2j", while "10J" keeps "10" as a source
      // slice and ends in "j".
      std::string_view body = text.substr(0, text.empty() ? 0 : text.size() - 1);
      if (std::optional<std::string> normal = normalize_float_text(body)) {
        NUVRA_TRY_VOID(write_owned_text(*normal, f));
      } else {
        NUVRA_TRY_VOID(write_source(ByteRange{number->range.start, static_cast<uint32_t>(number->range.start + body.size())}));
      }
      return f.write_element(fexo_formatter::FormatElement::static_text("j"));
    }
  }
  return write_source(number->range);
}

}  // namespace nuvra::fexo_python
