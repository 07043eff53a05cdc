// Template content that is not markup: `{{ }}` expressions lexed just far enough as
// Python (comments, four string forms, nested braces) that a "}}" inside them does not
// end the expression, `{# #}` comments, and text. Terminator searches are memoised so an
// unmatched quote does not make every later quote rescan to the end of the text.
#include <array>

#include "html_transform/unit_search.h"
#include "template_parser/grammar/runtime.h"
#include "util/ascii.h"

namespace nuvra::grammar::internal {

namespace {

uint32_t find_literal(const ParseState& st, uint32_t from, std::string_view lit) {
  size_t at = st.text.find(lit, from);
  return at == std::string_view::npos ? st.size : static_cast<uint32_t>(at);
}

using ascii::is_letter;

// Closing quote of a one-line string whose body starts at `from`: the first `quote`
// not taken by a backslash escape, or the end of the text when there is none.
uint32_t find_string_end(const ParseState& st, uint32_t from, char quote) {
  uint32_t i = from;
  while (i < st.size) {
    char c = st.text[i];
    if (c == quote) return i;
    if (c == '\\' && i + 1 < st.size) {
      i += 1 + char_length(st, i + 1);  // the escape takes one whole character
    } else {
      ++i;  // continuation bytes are never a quote or a backslash
    }
  }
  return st.size;
}

bool one_line_string(ParseState& st, char quote, SearchCache& cache) {
  if (at_end(st) || st.text[st.pos] != quote) return false;
  ++st.pos;
  // A later opening quote inside an already scanned stretch was escaped there, so the
  // scan from just after it ends at the same closing quote.
  uint32_t end = cache.find(st.pos, [&](uint32_t from) { return find_string_end(st, from, quote); });
  if (end >= st.size) return false;
  st.pos = end + 1;
  return true;
}

bool triple_quoted_string(ParseState& st, std::string_view quotes, SearchCache& cache) {
  if (!literal(st, quotes)) return false;
  st.pos = cache.find(st.pos, [&](uint32_t from) { return find_literal(st, from, quotes); });
  return literal(st, quotes);
}

// After "#": up to a line break or "}}", whichever comes first, or the end.
void skip_python_comment(ParseState& st) {
  st.pos = st.python_comment_end.find(st.pos, [&](uint32_t from) {
    for (uint32_t i = from; i < st.size; ++i) {
      char c = st.text[i];
      if (c == '\r' || c == '\n') return i;
      if (c == '}' && i + 1 < st.size && st.text[i + 1] == '}') return i;
    }
    return st.size;
  });
}

// "{", `inner`, "}". Crossing the depth limit ends the whole run: every later rule call
// fails and grammar_parse reports it.
template <class Inner>
bool nested_braces(ParseState& st, Inner&& inner) {
  if (!literal(st, "{")) return false;
  if (st.brace_depth >= MAX_BRACE_DEPTH) {
    st.aborted = true;
    st.abort_pos = st.pos - 1;
    return false;
  }
  ++st.brace_depth;
  bool ok = inner() && literal(st, "}");
  --st.brace_depth;
  return ok;
}

// python_expr's body for an untracked outline run: the same choices in the same order
// (comment, the four strings, nested braces, any other character but a brace) without
// a rule call or a match per character. Restores the position of a failed choice itself.
void skim_python_expr(ParseState& st) {
  while (!at_end(st) && !st.aborted) {
    const uint32_t start = st.pos;
    const char c = st.text[start];
    switch (c) {
      case '#':
        ++st.pos;
        skip_python_comment(st);
        break;
      case '"':
      case '\'': {
        const bool is_double = c == '"';
        if (triple_quoted_string(st, is_double ? "\"\"\"" : "'''",
                                 is_double ? st.triple_double : st.triple_single))
          break;
        st.pos = start;
        if (one_line_string(st, c, is_double ? st.python_str_double_end : st.python_str_single_end))
          break;
        st.pos = start + 1;  // an unmatched quote is an ordinary character
        break;
      }
      case '{':
        if (!nested_braces(st, [&] {
              skim_python_expr(st);
              return true;
            })) {
          st.pos = start;
          return;
        }
        break;
      case '}':
        return;
      default:
        st.pos += char_length(st, start);
    }
  }
}

}  // namespace

bool template_expression(ParseState& st) {
  return call_rule<GrammarRule::TemplateExpression>(st, [&] {
    if (!literal(st, "{{")) return false;
    whitespace_star(st);
    if (!python_expr(st)) return false;
    whitespace_star(st);
    return literal(st, "}}");
  });
}

bool python_expr(ParseState& st) {
  return call_rule<GrammarRule::PythonExpr>(st, [&] {
    if (st.outline && !st.tracks_failures) {
      skim_python_expr(st);
      return true;
    }
    while (python_comment(st) || python_str_triple_double(st) || python_str_triple_single(st) ||
           python_str_double(st) || python_str_single(st) || python_nested_curly(st) ||
           python_other_char(st)) {
    }
    return true;
  });
}

bool python_comment(ParseState& st) {
  return call_rule<GrammarRule::PythonComment>(st, [&] {
    if (!literal(st, "#")) return false;
    skip_python_comment(st);
    return true;
  });
}

bool python_str_triple_double(ParseState& st) {
  return call_rule<GrammarRule::PythonStrTripleDouble>(
      st, [&] { return triple_quoted_string(st, "\"\"\"", st.triple_double); });
}

bool python_str_triple_single(ParseState& st) {
  return call_rule<GrammarRule::PythonStrTripleSingle>(
      st, [&] { return triple_quoted_string(st, "'''", st.triple_single); });
}

bool python_str_double(ParseState& st) {
  return call_rule<GrammarRule::PythonStrDouble>(
      st, [&] { return one_line_string(st, '"', st.python_str_double_end); });
}

bool python_str_single(ParseState& st) {
  return call_rule<GrammarRule::PythonStrSingle>(
      st, [&] { return one_line_string(st, '\'', st.python_str_single_end); });
}

bool python_esc(ParseState& st) {
  return call_rule<GrammarRule::PythonEsc>(st, [&] { return literal(st, "\\") && any_char(st); });
}

bool python_nested_curly(ParseState& st) {
  return call_rule<GrammarRule::PythonNestedCurly>(
      st, [&] { return nested_braces(st, [&] { return python_expr(st); }); });
}

bool python_other_char(ParseState& st) {
  return call_rule<GrammarRule::PythonOtherChar>(st, [&] {
    if (at_end(st) || st.text[st.pos] == '{' || st.text[st.pos] == '}') return false;
    return any_char(st);
  });
}

bool template_comment(ParseState& st) {
  // Tried at every gap inside tags, so the usual failure is worth skipping.
  if (skips_attempt(st, at_template_comment(st))) return false;
  return call_rule<GrammarRule::TemplateComment>(st, [&] {
    return literal(st, "{#") && template_comment_content(st) && literal(st, "#}");
  });
}

bool template_comment_content(ParseState& st) {
  return call_rule<GrammarRule::TemplateCommentContent>(st, [&] {
    st.pos = st.template_comment_end.find(st.pos,
                                          [&](uint32_t from) { return find_literal(st, from, "#}"); });
    return true;
  });
}

namespace {

// text's body: up to the first "<" followed by a letter, "/", "!" or "?", or "{" followed
// by "{" or "#". Jumps from one "<" or "{" to the next.
void skip_text(ParseState& st) {
  const char* text = st.text.data();
  uint32_t i = st.pos;
  while (i < st.size) {
    i = static_cast<uint32_t>(html_transform::find_first_of(text, i, st.size, std::array<char, 2>{'<', '{'}));
    if (i + 1 >= st.size) {
      i = st.size;
      break;
    }
    const char n = text[i + 1];
    if (text[i] == '<' ? is_letter(n) || n == '/' || n == '!' || n == '?' : n == '{' || n == '#') break;
    // Every stop begins with an ASCII byte, never part of a longer character, so stepping
    // by bytes stops where stepping by characters would.
    ++i;
  }
  st.pos = i;
}

}  // namespace

bool text(ParseState& st) {
  if (takes_quick_path(st)) {
    const uint32_t start = st.pos;
    skip_text(st);
    if (st.pos == start) return false;
    record_leaf(st, GrammarRule::Text, start);
    return true;
  }
  return call_rule<GrammarRule::Text>(st, [&] {
    const uint32_t start = st.pos;
    skip_text(st);
    return st.pos > start;
  });
}

}  // namespace nuvra::grammar::internal
