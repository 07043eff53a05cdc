// GrammarError: making a failure at a position or over a span (line, column and the line
// texts it will show), its message ("expected a, b, or c"), and the rendered layout with
// gutter, source line(s) and marker that users read after "Parse error: ".
#include <algorithm>

#include "template_parser/grammar/grammar.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::grammar {

namespace {

constexpr std::string_view VISIBLE_CR = "\xE2\x90\x8D";  // U+240D
constexpr std::string_view VISIBLE_LF = "\xE2\x90\x8A";  // U+240A

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// The line of position p: from the byte after the last LF before p to the byte after the
// first LF at or after p (or the end of the text). The LF ending a line belongs to it.
struct LineBounds {
  uint32_t start;
  uint32_t end;
};
LineBounds line_of(std::string_view text, uint32_t p) {
  size_t before = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
  auto start = before == std::string_view::npos ? 0u : static_cast<uint32_t>(before + 1);
  size_t after = text.find('\n', p);
  auto end = after == std::string_view::npos ? static_cast<uint32_t>(text.size())
                                             : static_cast<uint32_t>(after + 1);
  return {start, end};
}

std::string visible_form(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  for (char c : s) {
    if (c == '\r') {
      out += VISIBLE_CR;
    } else if (c == '\n') {
      out += VISIBLE_LF;
    } else {
      out += c;
    }
  }
  return out;
}

std::string stripped_form(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (!is_line_break(c)) out += c;
  }
  return out;
}

std::string_view slice(std::string_view text, LineBounds b) {
  return text.substr(b.start, b.end - b.start);
}

void check_boundary(std::string_view text, uint32_t offset) {
  ensure(offset <= text.size() && utf8::is_boundary(text, offset),
         "grammar error: offset is not a character boundary of the text");
}

// "a", "a or b", "a, b, or c".
std::string list_phrase(const std::vector<GrammarRule>& rules) {
  std::string out;
  const size_t n = rules.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      if (n == 2) {
        out += " or ";
      } else if (i + 1 == n) {
        out += ", or ";
      } else {
        out += ", ";
      }
    }
    out += rule_name(rules[i]);
  }
  return out;
}

size_t digit_count(uint32_t n) { return std::to_string(n).size(); }

std::string right_aligned(uint32_t n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Spaces (tabs kept) under the first `count` characters of the line text, then the
// caret and its tail.
std::string marker(const GrammarError& error) {
  int64_t s = error.start_column;
  int64_t x = error.end_column;
  if (error.is_span && s > x) {
    int64_t old_s = s;
    s = x - 1;
    x = old_s + 1;
  }
  std::string out;
  int64_t remaining = s - 1;
  std::string_view line = error.line_text;
  for (size_t i = 0; remaining > 0 && i < line.size(); --remaining) {
    out += line[i] == '\t' ? '\t' : ' ';
    i += std::max<uint32_t>(1, utf8::sequence_length(static_cast<unsigned char>(line[i])));
  }
  if (!error.is_span) {
    out += "^---";
  } else {
    out += '^';
    if (x - s >= 2) {
      out.append(static_cast<size_t>(x - s - 2), '-');
      out += '^';
    }
  }
  return out;
}

}  // namespace

GrammarErrorKind GrammarErrorKind::expected_rules(std::vector<GrammarRule> expected,
                                                  std::vector<GrammarRule> unexpected) {
  auto normalise = [](std::vector<GrammarRule>& rules) {
    std::sort(rules.begin(), rules.end());
    rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
  };
  normalise(expected);
  normalise(unexpected);
  GrammarErrorKind kind;
  kind.tag = Tag::ExpectedRules;
  kind.expected = std::move(expected);
  kind.unexpected = std::move(unexpected);
  return kind;
}

GrammarErrorKind GrammarErrorKind::with_message(std::string message) {
  GrammarErrorKind kind;
  kind.tag = Tag::Message;
  kind.message = std::move(message);
  return kind;
}

GrammarError grammar_error_at_position(GrammarErrorKind kind, std::string_view text,
                                       uint32_t position) {
  check_boundary(text, position);
  GrammarError error;
  error.kind = std::move(kind);
  error.is_span = false;
  error.start = error.end = position;
  LineColumn lc = line_column(text, position);
  error.start_line = error.end_line = lc.line;
  error.start_column = error.end_column = lc.column;
  std::string_view line = slice(text, line_of(text, position));
  const bool at_break = position < text.size() && is_line_break(text[position]);
  error.line_text = at_break ? visible_form(line) : stripped_form(line);
  return error;
}

GrammarError grammar_error_at_span(GrammarErrorKind kind, std::string_view text, uint32_t start,
                                   uint32_t end) {
  check_boundary(text, start);
  check_boundary(text, end);
  ensure(start <= end, "grammar error: span ends before it starts");
  GrammarError error;
  error.kind = std::move(kind);
  error.is_span = true;
  error.start = start;
  error.end = end;
  LineColumn first = line_column(text, start);
  error.start_line = first.line;
  error.start_column = first.column;
  LineColumn last = line_column(text, end);
  if (last.column == 1) {
    // An end at a line start is shown one column past the character before it.
    uint32_t before = end;
    if (end > 0) {
      uint32_t length = 0;
      utf8::decode_before(text, end, &length);
      before = end - length;
    }
    last = line_column(text, before);
    last.column += 1;
  }
  error.end_line = last.line;
  error.end_column = last.column;

  // The lines the span touches; a span ending exactly at a line start touches that line
  // too, unless the text ends there.
  std::optional<LineBounds> first_line, last_line;
  uint32_t touched = 0;
  const auto size = static_cast<uint32_t>(text.size());
  for (uint32_t q = start; q <= end && q != size;) {
    LineBounds b = line_of(text, q);
    if (!first_line) first_line = b;
    last_line = b;
    ++touched;
    q = b.end;
  }
  std::string_view first_text = first_line ? slice(text, *first_line) : std::string_view();
  const bool shows_whitespace =
      start < end && (is_line_break(text[start]) || is_line_break(text[end - 1]));
  if (shows_whitespace) {
    error.line_text = visible_form(first_text);
    if (touched >= 2) error.continued_line = std::string(slice(text, *last_line));
  } else {
    error.line_text = stripped_form(first_text);
    if (touched >= 2) error.continued_line = visible_form(slice(text, *last_line));
  }
  return error;
}

std::string grammar_error_message(const GrammarError& error) {
  const GrammarErrorKind& kind = error.kind;
  if (kind.tag == GrammarErrorKind::Tag::Message) return kind.message;
  if (!kind.unexpected.empty() && !kind.expected.empty()) {
    return "unexpected " + list_phrase(kind.unexpected) + "; expected " +
           list_phrase(kind.expected);
  }
  if (!kind.unexpected.empty()) return "unexpected " + list_phrase(kind.unexpected);
  if (!kind.expected.empty()) return "expected " + list_phrase(kind.expected);
  return "unknown parsing error";
}

std::string render_grammar_error(const GrammarError& error) {
  const uint32_t line = error.start_line;
  const size_t width =
      digit_count(error.is_span ? std::max(line, error.end_line) : line);
  const std::string gutter(width, ' ');
  std::string out;
  out += gutter + "--> " + std::to_string(line) + ":" + std::to_string(error.start_column) + "\n";
  out += gutter + " |\n";
  if (!error.continued_line) {
    out += std::to_string(line) + " | " + error.line_text + "\n";
  } else {
    out += right_aligned(line, width) + " | " + error.line_text + "\n";
    if (static_cast<int64_t>(error.end_line) - static_cast<int64_t>(line) > 1) {
      out += gutter + " | ...\n";
    }
    out += right_aligned(error.end_line, width) + " | " + *error.continued_line + "\n";
  }
  out += gutter + " | " + marker(error) + "\n";
  out += gutter + " |\n";
  out += gutter + " = " + grammar_error_message(error);
  return out;
}

}  // namespace nuvra::grammar
