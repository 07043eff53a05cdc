// The lexical scan of script and style bodies, the checks that decide which of them an
// outside formatter is offered, and the protocol's notices.
// The script scan tracks just enough state (may a "/" start a regular expression? did a
// "." come last?) to step over regular expressions; a template literal's substitution is
// scanned with the same rules, and anything line-sensitive inside it counts as a break.
#include "template_formatter/embedded.h"

#include <algorithm>
#include <array>

#include "template_formatter/newline.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The byte length of a line break at `i` (LF, CR, CR LF; in scripts also U+2028 and
// U+2029), or 0. CR LF is one break, as the dedent reads it: an escape that steps over a
// break must step over both bytes, or a body and its dedented text scan apart.
uint32_t line_break_at(std::string_view s, size_t i, bool script) {
  if (i >= s.size()) return 0;
  if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') return 2;
  if (is_line_break(s[i])) return 1;
  if (script && i + 2 < s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

size_t char_length(std::string_view s, size_t i) {
  return std::min<size_t>(utf8::sequence_length(static_cast<unsigned char>(s[i])), s.size() - i);
}

// Outcome of reading a string, comment or substitution: a break found, or the position after it.
struct Step {
  bool is_break = false;
  size_t next = 0;
};

// A quoted string from the opening quote at `i`; a string that reaches the end just ends.
Step read_quoted(std::string_view s, size_t i, bool script) {
  char quote = s[i];
  size_t j = i + 1;
  while (j < s.size()) {
    if (line_break_at(s, j, script) != 0) return {true, j};
    if (s[j] == '\\') {
      if (j + 1 >= s.size()) return {false, s.size()};
      if (line_break_at(s, j + 1, script) != 0) return {true, j};
      j += 1 + char_length(s, j + 1);
      continue;
    }
    if (s[j] == quote) return {false, j + 1};
    j += char_length(s, j);
  }
  return {false, j};
}

// A block comment from "/*" at `i`: a break when it holds a line break.
Step read_block_comment(std::string_view s, size_t i, bool script) {
  size_t close = s.find("*/", i + 2);
  size_t end = close == std::string_view::npos ? s.size() : close + 2;
  for (size_t j = i + 2; j < end; ++j) {
    if (line_break_at(s, j, script) != 0) return {true, j};
  }
  return {false, end};
}

bool style_sensitive(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      Step st = read_quoted(s, i, false);
      if (st.is_break) return true;
      i = st.next;
    } else if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      if (line_break_at(s, i + 1, false) != 0) return true;
      i += 1 + char_length(s, i + 1);
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      Step st = read_block_comment(s, i, false);
      if (st.is_break) return true;
      i = st.next;
    } else {
      i += char_length(s, i);
    }
  }
  return false;
}

constexpr std::array<std::string_view, 10> kRegexKeywords = {"in",    "new",    "case",   "else",       "void",
                                                             "throw", "delete", "return", "typeof", "instanceof"};

bool regex_may_follow(char c) {
  return std::string_view("!%&(*,/:;=?[^{|~+-").find(c) != std::string_view::npos;
}

// What one scan of a script body has learnt: no quote and no line break lies in
// [quote_free_from, quote_free_to), and quote_free_to is a line break or the end. Every
// division looks on along its line for a quote; one that starts inside this span finds none
// without looking, so a line of many divisions is read once, not once per division.
struct ScriptScan {
  size_t quote_free_from = 0;
  size_t quote_free_to = 0;
};

Step read_template_literal(std::string_view s, size_t i, ScriptScan& scan);

// Scans script text from `i`. Outside a substitution it runs to the end of the body (or a
// break); inside one (`in_substitution`), it returns just after the "}" that closes it.
Step scan_script(std::string_view s, size_t i, bool in_substitution, ScriptScan& scan) {
  bool regex_allowed = true, after_dot = false;
  uint32_t braces = 1;
  while (i < s.size()) {
    char c = s[i];
    if (uint32_t lb = line_break_at(s, i, true)) {
      if (in_substitution) return {true, i};
      i += lb;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\f') {
      ++i;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      if (c == '`' && in_substitution) return {true, i};  // nested template literals are not scanned
      Step st = c == '`' ? read_template_literal(s, i, scan) : read_quoted(s, i, true);
      if (st.is_break) return st;
      i = st.next;
      regex_allowed = after_dot = false;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      if (in_substitution) return {true, i};
      while (i < s.size() && line_break_at(s, i, true) == 0) ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      Step st = read_block_comment(s, i, true);
      if (st.is_break) return st;
      i = st.next;
      continue;
    }
    if (c == '/' && regex_allowed) {
      bool in_class = false;
      size_t j = i + 1;
      while (j < s.size()) {
        if (line_break_at(s, j, true) != 0) {
          if (in_substitution) return {true, j};
          break;  // not a regular expression after all; the scan goes on from the break
        }
        char r = s[j];
        if (r == '\\') {
          if (j + 1 < s.size()) {
            const uint32_t lb = line_break_at(s, j + 1, true);
            j += 1 + (lb != 0 ? lb : char_length(s, j + 1));
          } else {
            ++j;
          }
          continue;
        }
        if (r == '[') in_class = true;
        else if (r == ']') in_class = false;
        else if (r == '/' && !in_class) {
          ++j;
          while (j < s.size() && is_ascii_letter(s[j])) ++j;
          break;
        }
        j += char_length(s, j);
      }
      i = std::min(j, s.size());
      regex_allowed = after_dot = false;
      continue;
    }
    if (c == '/' && !(scan.quote_free_from <= i + 1 && i + 1 <= scan.quote_free_to)) {
      // A division: a quote later on its line could be the end of a regular expression
      // read wrongly, so the body is not re-indented.
      size_t j = i + 1;
      for (; j < s.size() && line_break_at(s, j, true) == 0; ++j) {
        if (s[j] == '"' || s[j] == '\'' || s[j] == '`') return {true, j};
      }
      scan.quote_free_from = i + 1;
      scan.quote_free_to = j;
    }
    if (is_ascii_letter(c) || c == '_' || c == '$') {
      size_t j = i;
      while (j < s.size() && (is_ascii_letter(s[j]) || is_digit(s[j]) || s[j] == '_' || s[j] == '$')) ++j;
      std::string_view word = s.substr(i, j - i);
      regex_allowed =
          !after_dot && std::find(kRegexKeywords.begin(), kRegexKeywords.end(), word) != kRegexKeywords.end();
      after_dot = false;
      i = j;
      continue;
    }
    if (is_digit(c)) {
      while (i < s.size() && (is_ascii_letter(s[i]) || is_digit(s[i]) || s[i] == '_' || s[i] == '.')) ++i;
      regex_allowed = after_dot = false;
      continue;
    }
    if ((c == '+' || c == '-') && i + 1 < s.size() && s[i + 1] == c) {
      i += 2;
      after_dot = false;
      continue;
    }
    if (in_substitution) {
      if (c == '{') ++braces;
      if (c == '}' && --braces == 0) return {false, i + 1};
    }
    regex_allowed = regex_may_follow(c);
    if (c == '.') after_dot = true;
    else if (c != '#') after_dot = false;
    i += char_length(s, i);
  }
  return {false, s.size()};
}

Step read_template_literal(std::string_view s, size_t i, ScriptScan& scan) {
  size_t j = i + 1;
  while (j < s.size()) {
    if (line_break_at(s, j, true) != 0) return {true, j};
    char c = s[j];
    if (c == '\\') {
      if (j + 1 >= s.size()) return {false, s.size()};
      if (line_break_at(s, j + 1, true) != 0) return {true, j};
      j += 1 + char_length(s, j + 1);
      continue;
    }
    if (c == '`') return {false, j + 1};
    if (c == '$' && j + 1 < s.size() && s[j + 1] == '{') {
      Step st = scan_script(s, j + 2, true, scan);
      if (st.is_break) return st;
      j = st.next;
      continue;
    }
    j += char_length(s, j);
  }
  return {false, j};
}

}  // namespace

bool find_multiline_sensitive_token(std::string_view body, bool is_style) {
  if (is_style) return style_sensitive(body);
  ScriptScan scan;
  return scan_script(body, 0, false, scan).is_break;
}

bool has_position_sensitive_sentinel(std::string_view dedented, bool is_style) {
  if (dedented.starts_with("\xEF\xBB\xBF")) return true;
  if (!is_style) return dedented.starts_with("#!");
  if (dedented.size() < 8) return false;
  std::string_view head = dedented.substr(0, 8);
  constexpr std::string_view kCharset = "@charset";
  for (size_t i = 0; i < 8; ++i) {
    char c = head[i] >= 'A' && head[i] <= 'Z' ? static_cast<char>(head[i] - 'A' + 'a') : head[i];
    if (c != kCharset[i]) return false;
  }
  return true;
}

namespace {

// ASCII letters compared without case; `needle` is lower case and starts with "<".
size_t find_ignoring_case(std::string_view text, std::string_view needle, size_t from = 0) {
  for (size_t i = text.find('<', from); i != std::string_view::npos && i + needle.size() <= text.size();
       i = text.find('<', i + 1)) {
    if (ascii::iequals(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view forbidden_delimiter(std::string_view text, bool is_style) {
  const std::string_view end_tag = is_style ? "</style" : "</script";
  if (find_ignoring_case(text, end_tag) != std::string_view::npos) return end_tag;
  if (!is_style) {
    const size_t comment = text.find("<!--");
    if (comment != std::string_view::npos && find_ignoring_case(text, "<script", comment + 4) != std::string_view::npos) {
      return "<script after <!--";
    }
  }
  return {};
}

EmbeddedHold embedded_hold(std::string_view text, const EmbeddedBody& body,
                           std::span<const ProtectedRange> protected_ranges, std::string* dedented) {
  if (std::any_of(protected_ranges.begin(), protected_ranges.end(),
                  [&](const ProtectedRange& r) { return body.start < r.end && r.start < body.end; })) {
    return EmbeddedHold::Suppressed;
  }
  if (body.language == ScriptLanguage::Unsupported) return EmbeddedHold::LanguageUnsupported;
  if (body.end < body.start || body.end > text.size() || !utf8::is_boundary(text, body.start) ||
      !utf8::is_boundary(text, body.end)) {
    return EmbeddedHold::OffBoundary;
  }
  const std::string_view body_text = text.substr(body.start, body.end - body.start);
  if (body.contains_expression || body_text.find("{{") != std::string_view::npos ||
      body_text.find("{#") != std::string_view::npos) {
    return EmbeddedHold::Interpolation;
  }
  if (is_layout_blank(body_text)) return EmbeddedHold::Blank;
  if (body.foreign_content) return EmbeddedHold::ForeignContent;
  const bool is_style = body.kind == ScriptElementKind::Style;
  if (find_multiline_sensitive_token(body_text, is_style)) return EmbeddedHold::MultilineToken;
  std::string dedented_text = dedent_embedded_body(body_text);
  if (has_position_sensitive_sentinel(dedented_text, is_style)) return EmbeddedHold::Sentinel;
  if (!forbidden_delimiter(body_text, is_style).empty()) return EmbeddedHold::Delimiter;
  if (dedented) *dedented = std::move(dedented_text);
  return EmbeddedHold::None;
}

EmbeddedNotice new_embedded_notice(std::string_view code, std::string_view message, std::string_view region_id,
                                   std::optional<ScriptLanguage> language) {
  return EmbeddedNotice{std::string(code), std::string(message), std::string(region_id), language};
}

FormatError embedded_reply_error(std::string message) {
  return FormatError{FormatErrorKind::ProviderInvalid, std::move(message), std::nullopt, std::nullopt};
}

FormatError composed_output_error(const FormatError& inner) {
  return FormatError{FormatErrorKind::ProviderInvalid,
                     "composed embedded output failed Nuvra validation: " + inner.message, inner.range, std::nullopt};
}

}  // namespace nuvra::template_formatter
