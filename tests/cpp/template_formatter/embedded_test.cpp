// The lexical scan of script and style bodies, sentinels, notices and refusals.
#include <gtest/gtest.h>

#include <string>

#include "template_formatter/embedded.h"

namespace nuvra::template_formatter {
namespace {

TEST(Embedded, ScriptBodies) {
  struct Case {
    std::string body;
    bool sensitive;
  } cases[] = {
      {"let a = 1;\nlet b = 'x';\n", false},
      {"const t = `one\ntwo`;", true},
      {"const t = `one line`;\nf();", false},
      {"const s = 'abc\\\ndef';", true},
      {"/* one\n two */ f();", true},
      {"/* one line */\nf();", false},
      {"// it's a comment\nf();", false},
      {"x = a / b; y = \"s\";", true},          // a quote after a division on the same line
      {"x = a / b;\ny = \"s\";", false},
      {"x = /a\"b/g;\ny = 1;", false},          // a regular expression after "="
      {"function f() { return /\"/.test(s); }\nf();", false},
      {"a.return / 2; s = 'q';", true},         // after a dot, return is a property name
      {"x = /[/\"]/;\nz = 1;", false},          // "/" inside a character class
      {"const t = `a ${ `b` } c`;", true},       // nested template literal
      {"const t = `a ${ f() // c\n} b`;", true},  // line comment in a substitution
      {"const t = `a ${\nx} b`;", true},          // line break in a substitution
      {"const t = `a ${ {k: 1}.k } b`;\nf();", false},
      {"const t = `a ${ '}' } b`;", false},
      {"s = \"a\xE2\x80\xA8" "b\";", true},      // U+2028 is a line break in scripts
      {"i++ / 2; s = 'q';", true},
      {"x = 1 / 2 /* ' */;", true},
      {"'unterminated", false},
      // An escape before a line end steps over all of it: CR LF scans as LF does.
      {"/\\\r\n//\"\n", true},
      {"/\\\n//\"\n", true},
      {"/\\\r//\"\n", true},
      // Many divisions on a line look for a quote once; each line and each substitution still does.
      {"a </ b, a </ b, a </ b, c / 'q';", true},
      {"a / b / c\nd / e / 'q'", true},
      {"a / b / c\r\n'q' / d / e", false},
      {"a / b\xE2\x80\xA8 / 'q'", true},
      {"x = `${a / b}${c / d}`", true},
      {"x = `${a / b}${c / d}", false},
      {"a / b; x = `${c / d}", true},
  };
  for (const Case& c : cases) EXPECT_EQ(find_multiline_sensitive_token(c.body, false), c.sensitive) << c.body;
}

TEST(Embedded, StyleBodies) {
  struct Case {
    std::string body;
    bool sensitive;
  } cases[] = {
      {"a { color: red; }\nb { }", false},
      {"/* one\ntwo */ a {}", true},
      {"a { content: \"x\\\ny\"; }", true},
      {"a { b: c \\\n d }", true},
      {"a { content: \"/*\"; }\nb {}", false},
      {"a { content: 'x\ny'; }", true},
      {"a { content: \"\xE2\x80\xA8\"; }", false},  // only LF and CR break style lines
      {"a { b: \\\"; }", false},
  };
  for (const Case& c : cases) EXPECT_EQ(find_multiline_sensitive_token(c.body, true), c.sensitive) << c.body;
}

TEST(Embedded, Sentinels) {
  EXPECT_TRUE(has_position_sensitive_sentinel("@CHARSET \"utf-8\";", true));
  EXPECT_TRUE(has_position_sensitive_sentinel("@charset", true));
  EXPECT_FALSE(has_position_sensitive_sentinel("@charse", true));
  EXPECT_FALSE(has_position_sensitive_sentinel("#!/usr/bin/env node", true));
  EXPECT_TRUE(has_position_sensitive_sentinel("#!/usr/bin/env node", false));
  EXPECT_FALSE(has_position_sensitive_sentinel("@charset \"x\";", false));
  EXPECT_TRUE(has_position_sensitive_sentinel("\xEF\xBB\xBF" "a {}", true));
  EXPECT_TRUE(has_position_sensitive_sentinel("\xEF\xBB\xBF" "f()", false));
  EXPECT_FALSE(has_position_sensitive_sentinel(" #!x", false));
}

TEST(Embedded, ForbiddenDelimiters) {
  struct Case {
    std::string text;
    bool is_style;
    std::string expected;
  } cases[] = {
      {"</script", false, "</script"},
      {"x = '</SCRIPT>';", false, "</script"},
      {"a{}</Style", true, "</style"},
      {"a{} /* </script> */", true, ""},  // only the element's own end tag counts
      {"x = '</scrip';", false, ""},
      {"x = \"<!--<script>\";", false, "<script after <!--"},
      {"a = '<!--';\nb = '<SCRIPT';", false, "<script after <!--"},
      {"x = '<script>' + '<!--';", false, ""},  // "<script" before "<!--" opens nothing
      {"/* <!--<script> */", true, ""},         // a style body has no escape state
      {"<!--<scrip", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(forbidden_delimiter(c.text, c.is_style), c.expected) << c.text;
}

TEST(Embedded, NoticesAndRefusals) {
  EmbeddedNotice n = new_embedded_notice(kNoticeLanguageUnsupported, kMessageSentinel, "style-body-2", ScriptLanguage::Css);
  EXPECT_EQ(n.code, "nuvra.format.embedded-language-unsupported");
  EXPECT_EQ(n.message, "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely");
  EXPECT_EQ(n.region_id, "style-body-2");
  EXPECT_EQ(n.language, ScriptLanguage::Css);

  FormatError reply = embedded_reply_error("bad reply");
  EXPECT_EQ(reply.kind, FormatErrorKind::ProviderInvalid);
  EXPECT_EQ(format_error_code(reply.kind), "nuvra.format.provider-invalid");
  EXPECT_EQ(reply.message, "bad reply");
  EXPECT_FALSE(reply.range.has_value());

  FormatError inner{FormatErrorKind::Syntax, "Parse error: x", ByteRange{1, 2}, template_parser::ParseDiagnostic{}};
  FormatError composed = composed_output_error(inner);
  EXPECT_EQ(composed.kind, FormatErrorKind::ProviderInvalid);
  EXPECT_EQ(composed.message, "composed embedded output failed Nuvra validation: Parse error: x");
  EXPECT_EQ(composed.range, (ByteRange{1, 2}));
  EXPECT_FALSE(composed.diagnostic.has_value());
}

}  // namespace
}  // namespace nuvra::template_formatter
