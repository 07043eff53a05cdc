// Early-error check of a regular-expression literal's pattern: balanced groups,
// quantifiers with something to repeat, brace quantifiers in order, group names and
// `\k` references, class ranges in order, and the stricter escapes of `u` mode. One loop
// with a counter for open groups, so nesting costs no recursion. Patterns with the `v`
// flag are accepted unchecked; the check never rejects a pattern the language accepts.
#include "js_parser/regexp.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "js_parser/lexer.h"
#include "util/utf8.h"

namespace nuvra::js_parser {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t hex_value(char c) {
  if (is_digit(c)) return static_cast<char32_t>(c - '0');
  return static_cast<char32_t>((c | 0x20) - 'a' + 10);
}
bool is_syntax_character(char c) {
  return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
}

enum class GroupKind : uint8_t { Capture, Plain, Lookahead, Lookbehind };

struct PatternChecker {
  std::string_view s;
  bool unicode;
  std::vector<std::string> names;  // decoded group names
  bool has_alternatives = false;
  uint32_t captures = 0;
  bool has_names = false;

  char at(size_t i) const { return i < s.size() ? s[i] : '\0'; }
  // Four hex digits at i (checked by the caller).
  char32_t hex4(size_t i) const {
    return hex_value(s[i]) << 12 | hex_value(s[i + 1]) << 8 | hex_value(s[i + 2]) << 4 | hex_value(s[i + 3]);
  }

  // Reads `name>` at i (after `<`) into *name (escapes decoded); moves i past '>'.
  bool read_group_name(size_t& i, std::string* name) const {
    name->clear();
    bool first = true;
    while (i < s.size() && s[i] != '>') {
      uint32_t len = 1;
      char32_t cp = static_cast<unsigned char>(s[i]);
      if (s[i] == '\\') {
        // \uXXXX or \u{...} inside a group name
        if (at(i + 1) != 'u') return false;
        size_t j = i + 2;
        if (at(j) == '{') {
          ++j;
          cp = 0;
          size_t digits = 0;
          while (is_hex(at(j)) && digits < 8) {
            cp = cp * 16 + hex_value(s[j]);
            ++j;
            ++digits;
          }
          if (digits == 0 || at(j) != '}') return false;
          len = static_cast<uint32_t>(j + 1 - i);
        } else {
          for (int k = 0; k < 4; ++k)
            if (!is_hex(at(j + k))) return false;
          cp = hex4(j);
          len = 6;
          // A surrogate pair written as two escapes stands for one character.
          if (cp >= 0xD800 && cp <= 0xDBFF && at(i + 6) == '\\' && at(i + 7) == 'u') {
            bool all_hex = true;
            for (int k = 0; k < 4; ++k) all_hex = all_hex && is_hex(at(i + 8 + k));
            if (all_hex) {
              char32_t low = hex4(i + 8);
              if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                len = 12;
              }
            }
          }
        }
      } else if (cp >= 0x80) {
        cp = utf8::decode(s, i, &len);
      }
      if (first ? !is_identifier_start(cp) : !is_identifier_part(cp)) return false;
      utf8::append(*name, cp);
      first = false;
      i += len;
    }
    if (i >= s.size() || first) return false;
    ++i;  // '>'
    return true;
  }

  // First pass: count capturing groups and collect group names (backreferences may
  // point forward).
  bool collect_groups() {
    bool in_class = false;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '\\') {
        ++i;
      } else if (in_class) {
        // inside a class nothing opens a group
        if (c == ']') in_class = false;
      } else if (c == '[') {
        in_class = true;
      } else if (c == '|') {
        has_alternatives = true;
      } else if (c == '(') {
        if (at(i + 1) != '?') {
          ++captures;
        } else if (at(i + 2) == '<' && at(i + 3) != '=' && at(i + 3) != '!') {
          size_t j = i + 3;
          std::string name;
          if (!read_group_name(j, &name)) return false;
          ++captures;
          has_names = true;
          names.push_back(std::move(name));
        }
      }
    }
    return true;
  }

  // Quantifier `{n}`, `{n,}` or `{n,m}` at i; false when the text is not one.
  bool read_braced_quantifier(size_t& i, bool* in_order) const {
    size_t j = i + 1;
    auto number = [&](double* v) {
      size_t start = j;
      *v = 0;
      while (is_digit(at(j))) *v = *v * 10 + (s[j++] - '0');
      return j > start;
    };
    double lo = 0, hi = 0;
    if (!number(&lo)) return false;
    hi = lo;
    if (at(j) == ',') {
      ++j;
      if (!number(&hi)) hi = -1;
    }
    if (at(j) != '}') return false;
    *in_order = hi < 0 || lo <= hi;
    i = j + 1;
    return true;
  }

  // One escape at i (pointing at '\'); sets *is_class for \d, \w, \s, \p and the like.
  // Returns false on an escape the mode forbids.
  bool read_escape(size_t& i, bool in_class, bool* is_class, char32_t* value) {
    *is_class = false;
    char e = at(i + 1);
    *value = static_cast<unsigned char>(e);
    switch (e) {
      case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
        *is_class = true;
        i += 2;
        return true;
      case 'p': case 'P':
        if (!unicode) break;
        if (at(i + 2) != '{') return false;
        {
          size_t j = i + 3;
          while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '=')) ++j;
          if (j == i + 3 || at(j) != '}') return false;
          i = j + 1;
        }
        *is_class = true;
        return true;
      case 'k':
        if (in_class || (!unicode && !has_names)) break;
        if (at(i + 2) != '<') return false;
        {
          size_t j = i + 3;
          std::string name;
          if (!read_group_name(j, &name)) return false;
          if (std::find(names.begin(), names.end(), name) == names.end()) return false;
          i = j;
        }
        return true;
      case 'c':
        if (std::isalpha(static_cast<unsigned char>(at(i + 2)))) {
          *value = static_cast<char32_t>(at(i + 2) % 32);
          i += 3;
          return true;
        }
        if (unicode) return false;
        // Annex B: a lone backslash followed by 'c'.
        *value = '\\';
        i += 1;
        return true;
      case 'x':
        if (is_hex(at(i + 2)) && is_hex(at(i + 3))) {
          *value = hex_value(s[i + 2]) * 16 + hex_value(s[i + 3]);
          i += 4;
          return true;
        }
        if (unicode) return false;
        break;
      case 'u': {
        if (is_hex(at(i + 2)) && is_hex(at(i + 3)) && is_hex(at(i + 4)) && is_hex(at(i + 5))) {
          *value = hex4(i + 2);
          i += 6;
          if (unicode && *value >= 0xD800 && *value <= 0xDBFF && at(i) == '\\' && at(i + 1) == 'u' &&
              is_hex(at(i + 2)) && is_hex(at(i + 3)) && is_hex(at(i + 4)) && is_hex(at(i + 5))) {
            char32_t low = hex4(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              *value = 0x10000 + ((*value - 0xD800) << 10) + (low - 0xDC00);
              i += 6;
            }
          }
          return true;
        }
        if (unicode && at(i + 2) == '{') {
          size_t j = i + 3;
          uint64_t v = 0;
          while (is_hex(at(j)) && v <= 0x10FFFF) v = v * 16 + hex_value(s[j++]);
          if (j == i + 3 || at(j) != '}' || v > 0x10FFFF) return false;
          *value = static_cast<char32_t>(v);
          i = j + 1;
          return true;
        }
        if (unicode) return false;
        break;
      }
      case 'f': case 'n': case 'r': case 't': case 'v':
        i += 2;
        return true;
      case 'b':  // backspace inside a class (outside, \b is an assertion handled by the caller)
        *value = 8;
        i += 2;
        return true;
      case '0':
        if (is_digit(at(i + 2))) {
          if (unicode) return false;
          break;  // legacy octal escape (Annex B)
        }
        *value = 0;
        i += 2;
        return true;
      default:
        if (e >= '1' && e <= '9') {
          if (in_class) {
            if (unicode) return false;
            break;
          }
          size_t j = i + 1;
          double n = 0;
          while (is_digit(at(j))) n = n * 10 + (s[j++] - '0');
          if (unicode && n > captures) return false;
          i = j;
          return true;
        }
        if (is_syntax_character(e) || (in_class && e == '-')) {
          i += 2;
          return true;
        }
        if (e == '\0' && i + 1 >= s.size()) return false;
        if (unicode) return false;
        break;
    }
    // Annex B identity escape: the character itself.
    uint32_t len = 1;
    if (static_cast<unsigned char>(e) >= 0x80) *value = utf8::decode(s, i + 1, &len);
    i += 1 + len;
    return true;
  }

  // Class at i (pointing at '['); moves past ']'.
  bool read_class(size_t& i) {
    ++i;
    if (at(i) == '^') ++i;
    bool have_left = false;
    bool left_is_class = false;
    char32_t left = 0;
    char32_t pending_low = 0;  // second UTF-16 unit of a character outside the BMP
    while (pending_low != 0 || (i < s.size() && s[i] != ']')) {
      bool is_class = false;
      char32_t value = 0;
      if (pending_low != 0) {
        value = pending_low;
        pending_low = 0;
      } else if (s[i] == '\\') {
        if (!read_escape(i, true, &is_class, &value)) return false;
      } else {
        uint32_t len = 1;
        value = static_cast<unsigned char>(s[i]);
        if (value >= 0x80) value = utf8::decode(s, i, &len);
        i += len;
        // Without `u` the pattern is read in UTF-16 units, so such a character is two
        // class atoms: `[😀-😂]` ranges from the low half of one to the high half of the other.
        if (!unicode && value >= 0x10000) {
          pending_low = 0xDC00 + ((value - 0x10000) & 0x3FF);
          value = 0xD800 + ((value - 0x10000) >> 10);
        }
      }
      if (have_left) {
        // Second end of a range `a-z`.
        if (left_is_class || is_class) {
          if (unicode) return false;
        } else if (left > value) {
          return false;
        }
        have_left = false;
        continue;
      }
      if (pending_low == 0 && at(i) == '-' && at(i + 1) != ']' && i + 1 < s.size()) {
        have_left = true;
        left_is_class = is_class;
        left = value;
        ++i;  // '-'
      }
    }
    if (i >= s.size()) return false;
    ++i;  // ']'
    return true;
  }

  bool check() {
    if (!collect_groups()) return false;
    // A name may repeat only in different alternatives; without any `|` a repeat is
    // certainly an error (with one, we do not work out which alternatives hold it).
    if (!has_alternatives && names.size() > 1) {
      std::vector<std::string> sorted = names;
      std::sort(sorted.begin(), sorted.end());
      if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    }
    std::vector<GroupKind> open;
    bool can_quantify = false;
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      switch (c) {
        case '|':
          can_quantify = false;
          ++i;
          continue;
        case '(': {
          GroupKind kind = GroupKind::Capture;
          if (at(i + 1) == '?') {
            char g = at(i + 2);
            if (g == ':') {
              kind = GroupKind::Plain;
              i += 3;
            } else if (g == '=' || g == '!') {
              kind = GroupKind::Lookahead;
              i += 3;
            } else if (g == '<' && (at(i + 3) == '=' || at(i + 3) == '!')) {
              kind = GroupKind::Lookbehind;
              i += 4;
            } else if (g == '<') {
              size_t j = i + 3;
              std::string name;
              if (!read_group_name(j, &name)) return false;
              i = j;
            } else {
              // Modifiers such as `(?i:` or `(?-s:`.
              size_t j = i + 2;
              while (at(j) == 'i' || at(j) == 'm' || at(j) == 's' || at(j) == '-') ++j;
              if (j == i + 2 || at(j) != ':') return false;
              kind = GroupKind::Plain;
              i = j + 1;
            }
          } else {
            ++i;
          }
          open.push_back(kind);
          can_quantify = false;
          continue;
        }
        case ')': {
          if (open.empty()) return false;
          GroupKind kind = open.back();
          open.pop_back();
          ++i;
          bool assertion = kind == GroupKind::Lookbehind || (unicode && kind == GroupKind::Lookahead);
          can_quantify = !assertion;
          continue;
        }
        case '^':
        case '$':
          can_quantify = false;
          ++i;
          continue;
        case '*':
        case '+':
        case '?':
          if (!can_quantify) return false;
          ++i;
          if (at(i) == '?') ++i;
          can_quantify = false;
          continue;
        case '{': {
          bool in_order = true;
          size_t j = i;
          if (read_braced_quantifier(j, &in_order)) {
            if (!can_quantify || !in_order) return false;
            i = j;
            if (at(i) == '?') ++i;
            can_quantify = false;
            continue;
          }
          if (unicode) return false;
          ++i;
          can_quantify = true;
          continue;
        }
        case '}':
        case ']':
          if (unicode) return false;
          ++i;
          can_quantify = true;
          continue;
        case '[':
          if (!read_class(i)) return false;
          can_quantify = true;
          continue;
        case '\\': {
          char e = at(i + 1);
          if (e == 'b' || e == 'B') {
            i += 2;
            can_quantify = false;
            continue;
          }
          bool is_class = false;
          char32_t value = 0;
          if (!read_escape(i, false, &is_class, &value)) return false;
          can_quantify = true;
          continue;
        }
        default: {
          uint32_t len = utf8::sequence_length(static_cast<unsigned char>(c));
          i += len;
          can_quantify = true;
          continue;
        }
      }
    }
    return open.empty();
  }
};

}  // namespace

bool is_valid_regexp_pattern(std::string_view pattern, std::string_view flags) {
  if (flags.find('v') != std::string_view::npos) return true;
  PatternChecker checker{pattern, flags.find('u') != std::string_view::npos, {}, 0, false};
  return checker.check();
}

}  // namespace nuvra::js_parser
