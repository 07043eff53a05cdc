// Pragma and suppression-directive recognition over a comment's text.
#include "fexo_python_trivia/pragmas.h"

#include <array>

#include "fexo_python_trivia/whitespace.h"
#include "util/unicode.h"

namespace nuvra::fexo_python {
namespace {

// lower must be a lowercase ASCII letter; a matches it or its uppercase, e.g. 'Q' for 'q'.
bool ascii_iequal(char a, char lower) { return a == lower || a == static_cast<char>(lower - 'a' + 'A'); }

// The word after a directive prefix, exactly.
bool directive_is(std::string_view text, std::string_view prefix, std::string_view word) {
  // The prefix must match exactly and the rest, after leading Python whitespace, must equal word:
  // 'fmt:off' and 'fmt:  off' match, while 'fmt : off' and 'fmt: off now' do not.
  if (!text.starts_with(prefix)) return false;
  return trim_python_whitespace_start(text.substr(prefix.size())) == word;
}

}  // namespace

bool is_pragma_comment(std::string_view comment) {
  if (!comment.starts_with('#')) return false;
  std::string_view rest = unicode::trim_start_white_space(comment.substr(1));
  if (rest.size() >= 4 && ascii_iequal(rest[0], 'n') && ascii_iequal(rest[1], 'o') && ascii_iequal(rest[2], 'q') &&
      ascii_iequal(rest[3], 'a')) {
    return true;
  }
  if (rest.starts_with("nosec")) return true;
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  static constexpr std::array<std::string_view, 8> TOOLS{"ty",     "type",   "fexo",    "isort",
                                                         "pylint", "flake8", "pyright", "pyrefly"};
  // The tool name is everything before the first colon and must match exactly, so '# type: ignore'
  // counts but '# type : ignore' does not.
  std::string_view tool = rest.substr(0, colon);
  for (std::string_view t : TOOLS) {
    if (tool == t) return true;
  }
  return false;
}

SuppressionKind suppression_comment_kind(std::string_view comment) {
  std::string_view text = comment.starts_with('#') ? comment.substr(1) : comment;
  text = trim_python_whitespace(text);
  if (text.starts_with("fmt:")) {
    if (directive_is(text, "fmt:", "off")) return SuppressionKind::Off;
    if (directive_is(text, "fmt:", "on")) return SuppressionKind::On;
    if (directive_is(text, "fmt:", "skip")) return SuppressionKind::Skip;
  } else if (text.starts_with("yapf:")) {
    if (directive_is(text, "yapf:", "disable")) return SuppressionKind::Off;
    if (directive_is(text, "yapf:", "enable")) return SuppressionKind::On;
  }
  // "fmt: skip" may share its comment with remarks separated by another "#".
  size_t start = 0;
  // Splits the raw comment at every '#', so the leading '#' yields an empty first piece. In '#
  // noqa # fmt: skip' the pieces are '', ' noqa ' and ' fmt: skip', and the last gives Skip.
  while (start <= comment.size()) {
    size_t hash = comment.find('#', start);
    size_t end = hash == std::string_view::npos ? comment.size() : hash;
    if (directive_is(trim_python_whitespace(comment.substr(start, end - start)), "fmt:", "skip")) {
      return SuppressionKind::Skip;
    }
    if (hash == std::string_view::npos) break;
    start = hash + 1;
  }
  return SuppressionKind::NotSuppression;
}

}  // namespace nuvra::fexo_python
