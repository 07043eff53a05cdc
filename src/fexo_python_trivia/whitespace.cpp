// Line counting, indentation and trimming by byte scans around an offset.
#include "fexo_python_trivia/whitespace.h"

#include "fexo_python_trivia/tokenizer.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::fexo_python {

bool is_python_whitespace(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Steps over white space and line breaks, counting "\r\n" as one break: " \n\t\r\n x" gives 2. A
// '#' or a backslash stops the count.
uint32_t lines_after(uint32_t offset, std::string_view source) {
  uint32_t count = 0;
  size_t i = offset;
  while (i < source.size()) {
    char c = source[i];
    if (is_python_whitespace(c)) {
      ++i;
    } else if (c == '\n') {
      ++count;
      ++i;
    } else if (c == '\r') {
      ++count;
      i += (i + 1 < source.size() && source[i + 1] == '\n') ? 2 : 1;
    } else {
      break;
    }
  }
  return count;
}

uint32_t lines_before(uint32_t offset, std::string_view source) {
  uint32_t count = 0;
  // An offset past the end starts at the end. From the "\n" side, "\r\n" is stepped over as one
  // break.
  size_t i = offset < source.size() ? offset : source.size();
  while (i > 0) {
    char c = source[i - 1];
    if (is_python_whitespace(c)) {
      --i;
    } else if (c == '\n') {
      ++count;
      i -= (i >= 2 && source[i - 2] == '\r') ? 2 : 1;
    } else if (c == '\r') {
      ++count;
      --i;
    } else {
      break;
    }
  }
  return count;
}

uint32_t lines_after_end_of_line_trivia(uint32_t offset, std::string_view source) {
  TriviaTokenizer tokens = TriviaTokenizer::starting_at(offset, source);
  SimpleToken t = tokens.next_token();
  // Comments, white space and continuations are skipped first; any other token, such as code,
  // makes the result 0.
  while (t && (t.kind == TriviaTokenKind::Comment || t.kind == TriviaTokenKind::Whitespace ||
               t.kind == TriviaTokenKind::Continuation)) {
    t = tokens.next_token();
  }
  if (!t || t.kind != TriviaTokenKind::Newline) return 0;
  uint32_t count = 0;
  // Counts breaks up to the next token that is neither a break nor white space: in "x  # c\n\n
  // y", offset 1 gives 2.
  for (; t && (t.kind == TriviaTokenKind::Newline || t.kind == TriviaTokenKind::Whitespace); t = tokens.next_token()) {
    if (t.kind == TriviaTokenKind::Newline) ++count;
  }
  return count;
}

std::optional<std::string_view> indentation_at_offset(uint32_t offset, std::string_view source) {
  ensure(offset <= source.size() && utf8::is_boundary(source, offset), "indentation offset is not a character boundary");
  size_t line_start = offset;
  while (line_start > 0 && source[line_start - 1] != '\n' && source[line_start - 1] != '\r') --line_start;
  // A byte-order mark at the start of the source is not indentation, so the first line starts
  // after its 3 bytes.
  if (line_start == 0 && source.starts_with("\xEF\xBB\xBF") && offset >= 3) line_start = 3;
  std::string_view text = source.substr(line_start, offset - line_start);
  // Any other byte between the line start and offset means code precedes offset.
  for (char c : text) {
    if (!is_python_whitespace(c)) return std::nullopt;
  }
  return text;
}

std::string_view trim_python_whitespace_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_python_whitespace(text[i])) ++i;
  return text.substr(i);
}

std::string_view trim_python_whitespace_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && is_python_whitespace(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view trim_python_whitespace(std::string_view text) {
  return trim_python_whitespace_end(trim_python_whitespace_start(text));
}

}  // namespace nuvra::fexo_python
