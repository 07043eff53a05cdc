// transform_html's reader, writer and transform: normalisations, every error text, the
// choices for constructs the reader format leaves open, tracking, and round trips.
#include <gtest/gtest.h>

#include <random>

#include "html_transform/attribute_name.h"
#include "html_transform/transform.h"
#include "html_transform/writer.h"

namespace nuvra::html_transform {
namespace {

// "ok:<output>" or "err:<message>".
std::string run(std::string_view html, const TransformSettings& settings) {
  auto r = transform_html(html, settings);
  if (!r.ok()) return "err:" + reader_error_message(r.error(), html);
  return "ok:" + r.value().html;
}

TransformSettings roots(std::vector<std::string> names) {
  TransformSettings s;
  s.root_attributes = std::move(names);
  return s;
}

struct Case {
  std::string html;
  std::string want;  // output; an "err:" prefix means the error text
};

TEST(TransformHtml, WritesBackWithRootAttributes) {
  const Case cases[] = {
      {"", ""},
      {"<div><p>x</p></div><span></span>", "<div a=\"\"><p>x</p></div><span a=\"\"></span>"},
      {"<div class='x' >", "<div class='x'  a=\"\">"},
      {"<br><p>", "<br a=\"\"/><p a=\"\">"},
      {"<br></br><p>", "<br a=\"\"/><p a=\"\">"},
      {"<BR CLEAR=all></Br>", "<BR CLEAR=all a=\"\"/>"},
      {"<img src=a><p>", "<img src=a a=\"\"/><p a=\"\">"},
      {"<br /><i/>", "<br  a=\"\"/><i a=\"\"/>"},
      // A '/' that ends an unquoted value is the value's, and the tag a start tag.
      {"<div class=x/>", "<div class=x/ a=\"\">"},
      {"<input value=/><img src=a.png/>", "<input value=/ a=\"\" /><img src=a.png/ a=\"\" />"},
      {"<p><a href=/x/>y</a></p><i v= />", "<p a=\"\"><a href=/x/>y</a></p><i v= / a=\"\">"},
      {"<i b/><i b='c'/><i b=c />", "<i b a=\"\"/><i b='c' a=\"\"/><i b=c  a=\"\"/>"},  // empty-element tags
      {"<br></p><i>", "<br a=\"\"/></p><i a=\"\">"},  // stray end tag: depth stays 0
      // An `=` with no value before '>' reads as the empty value; `""` keeps what follows out of it.
      {"<p b=>x</p><i b= \t>", "<p b=\"\" a=\"\">x</p><i b= \t\"\" a=\"\">"},
      {"<input value=><br b= ><p b=c= d==>", "<input value=\"\" a=\"\"/><br b= \"\" a=\"\"/><p b=c= d== a=\"\">"},
      // A void end tag after a '<' of the text stays, so the '<' starts no markup.
      {"<div><div>a <</br>script>x</div>", "<div a=\"\"><div>a <</br>script>x</div>"},
      {"<i><i><i><i><i><</br></br>p><</Br\n>!-- --><</br>/p><</br>?x>", "<i a=\"\"><i><i><i><i><</br>p><</Br>!-- --><</br>/p><</br>?x>"},
      {"<div>", "<div a=\"\">"},
      {"<div ></div >", "<div  a=\"\"></div>"},
      {"<div></div\r\n\t >", "<div a=\"\"></div>"},
      {"<a title='x>y' b=\"'>\">t</a>", "<a title='x>y' b=\"'>\" a=\"\">t</a>"},
      // A quote opens a value only after an attribute's `=`: in a name or an unquoted value it
      // is an ordinary character, and the tag ends at the first '>' outside quoted values.
      {"<img alt=Don't src=a.png><p>it's</p>", "<img alt=Don't src=a.png a=\"\"/><p a=\"\">it's</p>"},
      {"<p title=it's>It's <b>fine</b></p>", "<p title=it's a=\"\">It's <b>fine</b></p>"},
      {"<div class=x'y>a</div><div class='z'>b</div>", "<div class=x'y a=\"\">a</div><div class='z' a=\"\">b</div>"},
      {"<a href=\"{{< ref \"/x\" >}}\">guide</a>", "<a href=\"{{< ref \"/x\"  a=\"\">}}\">guide</a>"},
      {"<a b\"c=d>x</a><p =\"e>f\">y</p>", "<a b\"c=d a=\"\">x</a><p =\"e a=\"\">f\">y</p>"},
      {"<p b = 'x > y' c=it's>t</p><p e=it's f='>'>u</p>",
       "<p b = 'x > y' c=it's a=\"\">t</p><p e=it's f='>' a=\"\">u</p>"},
      {"<!-- x --><![CDATA[x]]><?xml version='1.0'?><?pi d?>", "<!-- x --><![CDATA[x]]><?xml version='1.0'?><?pi d?>"},
      {"&amp; a & b &nbsp; &; & x; &&amp;", "&amp; a & b &nbsp; &; & x; &&amp;"},
      {"<!-- a -- b --->", "<!-- a -- b --->"},
      {"<!---->", "<!---->"},
      {"<!doctype  html><p>", "<!DOCTYPE html><p a=\"\">"},
      {"<!DocType html >", "<!DOCTYPE html >"},
      {"<!DOCTYPEhtml>", "<!DOCTYPE html>"},
      {"\xEF\xBB\xBF<p>\xEF\xBB\xBF", "<p a=\"\">\xEF\xBB\xBF"},  // only the leading mark goes
      {"<p>\xC3\xA9</p>", "<p a=\"\">\xC3\xA9</p>"},
      {"a > b", "a > b"},
      // A '<' that begins no markup is text.
      {"<>", "<>"},
      {"x <", "x <"},
      {"a < b <3 <\xC3\xA9> <i>", "a < b <3 <\xC3\xA9> <i a=\"\">"},
      // Raw-text bodies are text up to `</` + the name in any case + space, '/', '>' or the end.
      {"<script>if (a<b && c>d) x = '<p>'</script><p>", "<script a=\"\">if (a<b && c>d) x = '<p>'</script><p a=\"\">"},
      {"<TITLE><b></titles></title\f>x", "<TITLE a=\"\"><b></titles></title\f>x"},
      {"<style>a</style/><i>", "<style a=\"\">a</style/><i a=\"\">"},
      {"<textarea>&amp; <x", "<textarea a=\"\">&amp; <x"},
      {"<script/x>a<b>c</script>", "<script/x a=\"\">a<b>c</script>"},  // named as an HTML parser reads it
      {"<script/><i>", "<script a=\"\"/><i a=\"\">"},                     // empty-element form: no body
      {"<xmp></p><p>x</XMP ><i>", "<xmp a=\"\"></p><p>x</XMP><i a=\"\">"},
      {"<iframe/x></span\n\t><br></iframe><i>", "<iframe/x a=\"\"></span\n\t><br></iframe><i a=\"\">"},
      {"<noembed><p></noembed><noframes><p></noframes/>", "<noembed a=\"\"><p></noembed><noframes a=\"\"><p></noframes/>"},
      {"<plaintext></plaintext></p>", "<plaintext a=\"\"></plaintext></p>"},  // no end tag ends it
      {"<script>x</script", "err:syntax error: tag not closed: `>` not found before end of input"},
      // Choices where the reader format is open:
      // the DOCTYPE internal subset may hold '>', also inside quotes;
      {"<!DOCTYPE x [<!ENTITY a \"<b>]\">]><p>", "<!DOCTYPE x [<!ENTITY a \"<b>]\">]><p a=\"\">"},
      // lower-case CDATA is an unknown `<!` construct;
      {"<![cdata[x]]>", "err:syntax error: unknown or missed symbol in markup"},
      // `<!-->` does not close itself.
      {"<!-->", "err:syntax error: comment not closed: `-->` not found before end of input"},
      {"<!-->x-->", "<!-->x-->"},
      // The nine error texts.
      {"<!x>", "err:syntax error: unknown or missed symbol in markup"},
      {"x<!", "err:syntax error: unknown or missed symbol in markup"},
      {"<?pi", "err:syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input"},
      {"<!-- x", "err:syntax error: comment not closed: `-->` not found before end of input"},
      {"<!DOCTYPE html", "err:syntax error: DOCTYPE not closed: `>` not found before end of input"},
      {"<!DOCTYPE x [ <!ENTITY a '>]>'", "err:syntax error: DOCTYPE not closed: `>` not found before end of input"},
      {"<![CDATA[x", "err:syntax error: CDATA not closed: `]]>` not found before end of input"},
      {"<div", "err:syntax error: tag not closed: `>` not found before end of input"},
      {"<a b='>", "err:syntax error: tag not closed: `>` not found before end of input"},
      {"x <b", "err:syntax error: tag not closed: `>` not found before end of input"},
      {"</p", "err:syntax error: tag not closed: `>` not found before end of input"},
      {"<!DOCTYPE \n>", "err:ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"},
      {"</p>", "err:ill-formed document: close tag `</p>` does not match any open tag"},
      {"<br/></br>", "err:ill-formed document: close tag `</br>` does not match any open tag"},
      {"<p></p ></q  >", "err:ill-formed document: close tag `</q>` does not match any open tag"},
  };
  for (const Case& c : cases) {
    std::string want = c.want.starts_with("err:") ? c.want : "ok:" + c.want;
    EXPECT_EQ(run(c.html, roots({"a"})), want) << "input: " << c.html;
  }
}

TEST(TransformHtml, CheckEndNames) {
  TransformSettings checked;
  checked.check_end_names = true;
  EXPECT_EQ(run("<div><br></div>", checked),
            "err:ill-formed document: expected `</br>`, but `</div>` was found");
  EXPECT_EQ(run("<div><br></div>", TransformSettings{}), "ok:<div><br/></div>");
  EXPECT_EQ(run("<DIV></div>", checked), "err:ill-formed document: expected `</DIV>`, but `</div>` was found");
  EXPECT_EQ(run("<div><p></p ></div\n>", checked), "ok:<div><p></p></div>");
  EXPECT_EQ(run("<br></br>", checked), "ok:<br/>");
  // A '/' that ends an unquoted value: a non-void element is open until its end tag, a void
  // one is not counted open, as an empty-element tag is not.
  EXPECT_EQ(run("<div><a href=/about/>About</a></div>", checked), "ok:<div><a href=/about/>About</a></div>");
  EXPECT_EQ(run("<p><img src=a.png/><br/></p>", checked), "ok:<p><img src=a.png/><br/></p>");
  EXPECT_EQ(run("<img src=a.png/></img>", checked), "err:ill-formed document: close tag `</img>` does not match any open tag");
  // A quote in an unquoted value hides no end tag from the check.
  EXPECT_EQ(run("<div><p title=it's>x</p></div>", checked), "ok:<div><p title=it's>x</p></div>");
  EXPECT_EQ(run("<div><p title=it's>x</div><i>'</i>", checked),
            "err:ill-formed document: expected `</p>`, but `</div>` was found");
}

TEST(TransformHtml, RawTextElementIsCheckedLikeAnyOther) {
  TransformSettings checked;
  checked.check_end_names = true;
  EXPECT_EQ(run("<div><script>if (a < b) f('</div>')</script></div>", checked),
            "ok:<div><script>if (a < b) f('</div>')</script></div>");
  EXPECT_EQ(run("<div><title></p></title></p>", checked),
            "err:ill-formed document: expected `</div>`, but `</p>` was found");
  EXPECT_EQ(run("<style>x</STYLE>", checked), "err:ill-formed document: expected `</style>`, but `</STYLE>` was found");
}

TEST(TransformHtml, UnquotedLastValueKeptApartFromTheSlash) {
  const std::pair<std::string_view, bool> cases[] = {
      {"img src=a.png", true}, {"img src = a/b", true}, {"img a='x' b=c\"d", true}, {"img/src=a", true},
      {"input value=yes", true}, {"img src=a ", false}, {"img src='a'", false}, {"img src=\"a\"", false},
      {"input disabled", false}, {"br", false}, {"img a=", false}, {"img a='x>' b", false}, {"img a=b\"x>y\"", false},
  };
  for (auto [content, want] : cases) EXPECT_EQ(ends_in_unquoted_value(content), want) << content;
}

TEST(TransformHtml, RootAndAllAttributesInOrder) {
  TransformSettings s;
  s.root_attributes = {"r1", "r2", "r1"};
  s.all_attributes = {"v"};
  EXPECT_EQ(run("<div><br><i/></div><p>", s),
            "ok:<div r1=\"\" r2=\"\" r1=\"\" v=\"\"><br v=\"\"/><i v=\"\"/></div><p r1=\"\" r2=\"\" r1=\"\" v=\"\">");
}

struct Captured {
  std::string key;
  std::vector<std::string> names;
  bool operator==(const Captured&) const = default;
};

std::vector<Captured> capture(std::string_view html, const TransformSettings& s) {
  auto r = transform_html(html, s);
  EXPECT_TRUE(r.ok()) << html;
  std::vector<Captured> out;
  if (!r.ok()) return out;
  for (const CapturedElement& c : r.value().captured) out.push_back({std::string(c.value), added_names(s, c.is_root)});
  return out;
}

TEST(TransformHtml, TracksAddedAttributes) {
  TransformSettings s;
  s.root_attributes = {"data-root-id"};
  s.all_attributes = {"data-v-123"};
  s.tracked_attribute = "data-id";
  auto r = transform_html("<div data-id=\"123\"><p>Hello</p></div>", s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().html, "<div data-id=\"123\" data-root-id=\"\" data-v-123=\"\"><p data-v-123=\"\">Hello</p></div>");

  using V = std::vector<Captured>;
  const V root_names_only = {};
  struct Row {
    std::string html;
    V want;
  } rows[] = {
      {"<p data-id=5></p><p data-id></p><p data-ID='x'></p>", {}},  // unquoted, bare, other case
      {"<p data-id='a' data-id='b'></p>", {{"a", {"data-root-id", "data-v-123"}}}},
      {"<p data-id='a&amp;b'></p>", {{"a&amp;b", {"data-root-id", "data-v-123"}}}},
      // The walk passes over erroneous attributes and goes on.
      {"<p x y=1 z='2' data-id='k'></p>", {{"k", {"data-root-id", "data-v-123"}}}},
      {"<p =\"q\" data-id=\"k\"/>", {{"k", {"data-root-id", "data-v-123"}}}},
      // A name seen before, even in an erroneous attribute, makes a repeat a duplicate.
      {"<p data-id=5 data-id='k'></p>", {}},
      // A '>' inside quotes belongs to the value, for the reader and the walk alike.
      {"<p x=\"a'>b\" data-id='k'></p>", {{"k", {"data-root-id", "data-v-123"}}}},
      {"<div><i data-id=\"n\"></i></div>", {{"n", {"data-v-123"}}}},
      {"<div data-id=\"\xC3\xA9\"></div>", {{"\xC3\xA9", {"data-root-id", "data-v-123"}}}},
      // A value that keeps the '/' of `/>` is unquoted; the element is open until `</p>`.
      {"<p data-id=x/></p><p b=c/ data-id='k'><i data-id='n' b=c/></i></p>",
       {{"k", {"data-root-id", "data-v-123"}}, {"n", {"data-v-123"}}}},
      // The walk opens a value where an HTML parser does, after an attribute's `=` only, and
      // starts where the parser ends the element name.
      {"<p data-id=it's></p>", {}},
      {"<p title=it's data-id='k'></p>", {{"k", {"data-root-id", "data-v-123"}}}},
      {"<p =\"a b='c\" data-id='k'></p>", {}},  // b is `c" data-id=`
      {"<p a=\f'x data-id=\"k\"'></p>", {}},
      {"<p a/=\"x data-id='k'\"></p><p/data-id='n'></p>",
       {{"k", {"data-root-id", "data-v-123"}}, {"n", {"data-root-id", "data-v-123"}}}},
  };
  for (const Row& row : rows) EXPECT_EQ(capture(row.html, s), row.want) << row.html;

  // No names added: the element still records an empty list.
  TransformSettings bare;
  bare.tracked_attribute = "data-id";
  EXPECT_EQ(capture("<p data-id='z'></p>", bare), (V{{"z", {}}}));

  // The tracked name is also added: elements without it record the empty key.
  TransformSettings self;
  self.all_attributes = {"data-id"};
  self.tracked_attribute = "data-id";
  EXPECT_EQ(capture("<p data-id='own'><i></i></p>", self), (V{{"own", {"data-id"}}, {"", {"data-id"}}}));
}

TEST(TransformHtml, AttributeWalkResumes) {
  // The walk opens quotes where the reader does, so on a tag it never meets an unclosed
  // one; elsewhere it ends there. Other errors resume the walk.
  AttributeWalk walk;
  walk.reset(" a b = 'c' d=e f= g\"h='i\" =\"x\" l/m='n' o\f=\f'p' j='k");
  struct Step {
    std::string_view name, value;
    AttributeError error;
  } want[] = {
      {"a", "", AttributeError::ExpectedEquals},
      {"b", "c", AttributeError::None},
      {"d", "", AttributeError::UnquotedValue},
      {"f", "", AttributeError::UnquotedValue},  // `f= g"h='i"`: the value is unquoted
      {"=\"x\"", "", AttributeError::ExpectedEquals},  // an `=` first is part of the name
      {"l", "", AttributeError::ExpectedEquals},       // a '/' ends a name
      {"m", "n", AttributeError::None},
      {"o", "p", AttributeError::None},
      {"j", "", AttributeError::UnclosedValue},
  };
  for (const Step& w : want) {
    AttributeStep step = next_attribute(walk);
    EXPECT_EQ(step.name, w.name);
    EXPECT_EQ(step.value, w.value);
    EXPECT_EQ(step.error, w.error) << w.name;
  }
  EXPECT_TRUE(next_attribute(walk).at_end);
}

// Well-formed markup without void tags, DOCTYPE, byte-order mark or end-tag whitespace
// comes back unchanged, and with attributes, removing them gives the input back.
std::string random_well_formed(std::mt19937& rng, int depth = 0) {
  static const char* texts[] = {"x", " ", "\n", "&amp;", "a & b", "\xC3\xA9", "<!-- c -- d -->",
                                "<![CDATA[<p>]]>", "<?pi x?>", "> ", "<br/>", "<e a='1'/>"};
  static const char* names[] = {"div", "p", "span", "t-x"};
  std::string s;
  int count = rng() % 4;
  for (int i = 0; i < count; ++i) {
    if (depth < 4 && rng() % 2) {
      std::string name = names[rng() % 4];
      s += "<" + name + (rng() % 2 ? " class=\"c\" id='i'" : "") + ">" + random_well_formed(rng, depth + 1) +
           "</" + name + ">";
    } else {
      s += texts[rng() % std::size(texts)];
    }
  }
  return s;
}

TEST(TransformHtml, WellFormedRoundTrips) {
  std::mt19937 rng(11);
  TransformSettings with;
  with.root_attributes = {"q"};
  with.all_attributes = {"w"};
  with.check_end_names = true;
  for (int round = 0; round < 2000; ++round) {
    std::string html = random_well_formed(rng);
    ASSERT_EQ(run(html, TransformSettings{}), "ok:" + html);
    std::string out = run(html, with);
    ASSERT_TRUE(out.starts_with("ok:")) << html;
    std::string stripped;
    for (size_t i = 3; i < out.size();) {
      if (out.compare(i, 5, " q=\"\"") == 0 || out.compare(i, 5, " w=\"\"") == 0) {
        i += 5;
      } else {
        stripped += out[i++];
      }
    }
    ASSERT_EQ(stripped, html);
  }
}

TEST(AttributeName, RefusesNamesThatWouldLeaveTheTag) {
  for (std::string_view name : {"a", "data-cid-c1", "n-render-id", "@click", ":x.y", "x-on:a", "\xc3\xa9", "\xc2\xa0",
                                "\xe2\x82\xac", "\xf0\x9f\x98\x80"})
    EXPECT_TRUE(is_attribute_name(name)) << name;
  using namespace std::string_view_literals;
  for (std::string_view name : {""sv, "a b"sv, "a\tb"sv, "a\nb"sv, "a\fb"sv, "a\rb"sv, "\0"sv, "a\0"sv, "\x01"sv,
                                "\x1f"sv, "\x7f"sv, "a\xc2\x80"sv, "\xc2\x9f"sv, "x\"><script>"sv, "a'"sv, "<a"sv,
                                "a>"sv, "a/"sv, "a=b"sv})
    EXPECT_FALSE(is_attribute_name(name)) << testing::PrintToString(name);
}

TEST(TransformHtml, PathologicalInputStaysLinear) {
  // Many references without ';', many attributes, deep nesting.
  std::string html(300000, '&');
  html += "<p";
  for (int i = 0; i < 50000; ++i) html += " a" + std::to_string(i) + "=''";
  html += " data-id='k'>";
  for (int i = 0; i < 100000; ++i) html += "<d>";
  TransformSettings s;
  s.tracked_attribute = "data-id";
  auto r = transform_html(html, s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().captured.size(), 1u);
  EXPECT_EQ(r.value().captured[0].value, "k");

  // One long tag full of quotes that open no value, in unquoted values and names.
  std::string quotes = "<p";
  for (int i = 0; i < 50000; ++i) quotes += " a" + std::to_string(i) + "=it's b\"" + std::to_string(i);
  quotes += " data-id='k'>";
  r = transform_html(quotes, s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().captured.size(), 1u);
  EXPECT_EQ(r.value().captured[0].value, "k");

  // Raw-text bodies full of near end tags, and text full of '<' that begins nothing.
  std::string script = "<script>";
  for (int i = 0; i < 200000; ++i) script += "</scrip<";
  script += "</script><p>";
  std::string text(400000, '<');
  text += " <p>";
  for (const std::string& input : {script, text}) {
    auto out = transform_html(input, roots({"a"}));
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out.value().html.ends_with("<p a=\"\">"));
  }
}

}  // namespace
}  // namespace nuvra::html_transform
