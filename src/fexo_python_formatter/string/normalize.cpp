// Prefix and quote texts, content ranges, the body rewrite and the writer of a normalised
// part. The body rewrite is one left-to-right walk that remembers how far the input has
// been copied; the output string exists only after the first change.
#include "fexo_python_formatter/string/normalize.h"

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/source_code.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {

ByteRange string_content_range(StringPartKind kind, ByteRange part_range, StringFlags flags) {
  uint32_t prefix = 0;
  if (kind == StringPartKind::String) {
    prefix = (flags.has_u_prefix() || flags.is_raw()) ? 1 : 0;
  } else {
    prefix = flags.is_raw() ? 2 : 1;
  }
  const uint32_t quote = flags.quote_len();
  const uint64_t start = uint64_t{part_range.start} + prefix + quote;
  const uint64_t end = (flags.bits & STRING_FLAG_UNCLOSED) ? part_range.end
                       : part_range.end >= quote          ? part_range.end - quote
                                                          : 0;
  if (start > end) internal_failure("assertion failed: start.raw <= end.raw");
  return ByteRange{static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
}

std::string_view string_prefix_text(StringFlags flags) {
  const bool lower_r = flags.bits & StringFlags::RAW_LOWER;
  const bool upper_r = flags.bits & StringFlags::RAW_UPPER;
  if (flags.is_fstring()) return lower_r ? "rf" : upper_r ? "Rf" : "f";
  if (flags.is_tstring()) return lower_r ? "rt" : upper_r ? "Rt" : "t";
  if (flags.is_bytes()) return lower_r ? "rb" : upper_r ? "Rb" : "b";
  if (lower_r) return "r";
  if (upper_r) return "R";
  return "";  // u is dropped
}

std::string_view string_quote_text(StringFlags flags) {
  if (flags.is_triple_quoted()) return flags.is_double_quoted() ? "\"\"\"" : "'''";
  return flags.is_double_quoted() ? "\"" : "'";
}

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// The walk's output: untouched input is copied lazily up to `copied`.
struct Rewrite {
  std::string_view text;
  size_t copied = 0;
  std::optional<std::string> out;

  // Copies the input up to `pos` (exclusive) into the output, creating it on first use.
  void copy_to(size_t pos) {
    if (!out) {
      out.emplace();
      out->reserve(text.size() + 8);
    }
    out->append(text.substr(copied, pos - copied));
    copied = pos;
  }
};

// A valid escape at text[at] (the backslash) introduced by letter text[at + 1]: the end of
// its body, or 0 when the escape is not one we rewrite (left alone, walked as ordinary
// text). Rewrites a body that changes: hexadecimal digits lower-case, a name upper-case.
size_t rewrite_escape(Rewrite& rw, size_t at) {
  std::string_view text = rw.text;
  const char letter = text[at + 1];
  const size_t body = at + 2;
  if (letter == 'N') {
    if (body >= text.size() || text[body] != '{') return 0;
    size_t j = body + 1;
    bool has_lower = false;
    while (j < text.size()) {
      const char c = text[j];
      if (is_lower(c)) {
        has_lower = true;
      } else if (!(is_upper(c) || (c >= '0' && c <= '9') || c == ' ' || c == '-')) {
        break;
      }
      ++j;
    }
    if (j >= text.size() || text[j] != '}' || j - (body + 1) < 2) return 0;
    if (has_lower) {
      rw.copy_to(body);
      for (size_t k = body; k <= j; ++k) rw.out->push_back(is_lower(text[k]) ? char(text[k] - 'a' + 'A') : text[k]);
      rw.copied = j + 1;
    }
    return j + 1;
  }
  const size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : 8;
  if (text.size() - body < digits) return 0;
  bool has_upper = false;
  for (size_t k = body; k < body + digits; ++k) {
    if (!is_hex_digit(text[k])) return 0;
    has_upper |= is_upper(text[k]);
  }
  if (has_upper) {
    rw.copy_to(body);
    for (size_t k = body; k < body + digits; ++k) rw.out->push_back(is_upper(text[k]) ? char(text[k] - 'A' + 'a') : text[k]);
    rw.copied = body + digits;
  }
  return body + digits;
}

}  // namespace

BodyText normalize_string_body(std::string_view text, uint32_t start, StringFlags flags, bool escape_braces) {
  Rewrite rw;
  rw.text = text;
  const char quote = flags.quote_char();
  const char other = quote == '"' ? '\'' : '"';
  const bool raw = flags.is_raw();
  const bool triple = flags.is_triple_quoted();
  const bool bytes = flags.is_bytes();
  const size_t n = text.size();
  size_t i = start;
  while (i < n) {
    const char c = text[i];
    if (escape_braces && (c == '{' || c == '}')) {
      rw.copy_to(i + 1);
      rw.out->push_back(c);
      ++i;
      continue;
    }
    if (c == '\r') {
      rw.copy_to(i);
      rw.copied = i + 1;  // drop the carriage return
      if (i + 1 < n && text[i + 1] == '\n') {
        i += 2;  // the line feed is copied with the next stretch
      } else {
        rw.out->push_back('\n');
        ++i;
      }
      continue;
    }
    if (raw) {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < n) {
      const char next = text[i + 1];
      if (next == '\\') {
        i += 2;
        continue;
      }
      if (next == 'x' || (!bytes && (next == 'u' || next == 'U' || next == 'N'))) {
        if (size_t end = rewrite_escape(rw, i); end != 0) {
          i = end;
          continue;
        }
      } else if (!triple && next == other) {
        rw.copy_to(i);
        rw.copied = i + 1;  // drop the backslash; the quote goes with the next stretch
        i += 2;
        continue;
      } else if (!triple && next == quote) {
        i += 2;
        continue;
      }
      ++i;  // the next character is walked as an ordinary one
      continue;
    }
    if (c == quote && !triple) {
      rw.copy_to(i);
      rw.out->push_back('\\');
    }
    ++i;
  }
  if (!rw.out) return BodyText{text, std::nullopt};
  rw.copy_to(n);
  return BodyText{{}, std::move(rw.out)};
}

NormalizedString normalize_string_part(const StringContext& context, QuoteStyle request,
                                       const python_parser::StringPart& part) {
  const ByteRange content = string_content_range(part.kind, part.range, part.flags);
  const QuoteChoice choice = choose_string_quotes(context, request, part);
  std::string_view text = context.source.substr(content.start, content.size());
  BodyText body = choice.first_index ? normalize_string_body(text, *choice.first_index, choice.flags, false)
                                     : BodyText{text, std::nullopt};
  return NormalizedString{std::move(body), content, choice.flags};
}

fexo_formatter::FormatResult write_string_literal(const NormalizedString& string, const StringContext& context,
                                        fexo_formatter::Formatter& f) {
  using fexo_formatter::FormatElement;
  if (std::string_view prefix = string_prefix_text(string.flags); !prefix.empty()) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(prefix)));
  }
  const std::string_view quotes = string_quote_text(string.flags);
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text(quotes)));
  const std::string_view body = string.body.text();
  const fexo_formatter::TextWidth width = fexo_formatter::measure_text_width(body, context.indent_width);
  if (string.body.is_owned()) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::owned_text(body, width)));
  } else {
    fexo_formatter::SourceCodeSlice slice =
        fexo_formatter::source_code_slice(fexo_formatter::SourceCode{context.source}, string.content.start, string.content.end);
    NUVRA_TRY_VOID(f.write_element(FormatElement::source_code_slice(slice, width)));
  }
  return f.write_element(FormatElement::static_text(quotes));
}

}  // namespace nuvra::fexo_python
