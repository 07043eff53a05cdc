// mark_html's scan: the edge cases as one table, the join property over generated
// markup, and the 2- and 4-byte code-unit scans agreeing with the UTF-8 one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "html_transform/marker.h"
#include "util/utf8.h"

namespace nuvra::html_transform {
namespace {

// Expected placeholder row; root says whether the placeholder should carry the case's roots as
// added attributes (see the build of want below) or none.
struct Ph {
  std::string id, html;
  bool root;
};
// One table row. roots are the attribute names mark_html splices into marked tags, "data-a" unless
// a row says otherwise; rows without placeholders expect no placeholders.
struct Case {
  std::string html;
  std::vector<std::string> segments;
  std::vector<Ph> placeholders = {};
  std::vector<std::string> roots = {"data-a"};
};

// Flattens a result into one readable string: each segment in brackets, then each placeholder as
// {id|html|number of added attributes}. Comparing these first gives a failure message that shows
// the whole result at once.
std::string show(const MarkResult& r) {
  std::string out;
  for (const auto& s : r.segments) out += "[" + s + "]";
  for (const auto& p : r.placeholders)
    out += " {" + p.id + "|" + p.placeholder_html + "|" + std::to_string(p.added_attributes.size()) + "}";
  return out;
}

TEST(MarkHtml, EdgeCases) {
  // Opening tag of a placeholder template with id c1, prepended to many rows.
  const std::string T = "<template n-render-id='c1'>";
  // Segments always number one more than placeholders: a placeholder's html is cut out of the
  // text, so T + "</template>" alone gives two empty segments around one placeholder.
  const Case cases[] = {
      {"", {""}},
      {"<div><p>x</p></div><span></span>", {"<div data-a=\"\"><p>x</p></div><span data-a=\"\"></span>"}},
      {"<div class='x' >", {"<div class='x' data-a=\"\" >"}},
      {"<img src=a.png><p>", {"<img src=a.png data-a=\"\"><p data-a=\"\">"}},
      {"<br/><br /><i/>", {"<br data-a=\"\"/><br data-a=\"\" /><i data-a=\"\"/>"}},
      {"<div class=x/><p>", {"<div class=x/ data-a=\"\"><p>"}},  // `x/` is the value
      {"<p a b=c d='e'>", {"<p a b=c d='e' data-a=\"\">"}},
      {"<a =x>", {"<a =x data-a=\"\">"}},
      // An '=' where a name begins is its first character: `=` has no value here.
      {"<a =>x</a><p = >", {"<a = data-a=\"\">x</a><p = data-a=\"\" >"}},
      {"<a ==\">x</a>", {"<a ==\">x</a>"}},  // `=`, then a quoted value the text ends inside
      // An `=` with no value before '>' is the empty value: the splice follows a `""`.
      {"<p a=><i>", {"<p a=\"\" data-a=\"\"><i>"}},
      {"<i a=b= c==></i><p a= \n>", {"<i a=b= c== data-a=\"\"></i><p a= \n\"\" data-a=\"\">"}},
      {"<template n-render-id=></template><p><template n-render-id= ></template>",
       {"", "<p data-a=\"\">", ""},
       {{"", "<template n-render-id=\"\" data-a=\"\"></template>", true}, {"", "<template n-render-id= ></template>", false}}},
      {"<a x = \"y\"z>", {"<a x = \"y\"z data-a=\"\">"}},
      {"<p>", {"<p a=\"\" a=\"\">"}, {}, {"a", "a"}},
      {"<p>", {"<p>"}, {}, {}},
      {"<!-- <div> --><![CDATA[<div>]]><!DOCTYPE html><?pi data?><p>",
       {"<!-- <div> --><![CDATA[<div>]]><!DOCTYPE html><?pi data?><p data-a=\"\">"}},
      {"<!----><p>", {"<!----><p data-a=\"\">"}},
      {"<!--><p>--><i>", {"<!--><p>--><i data-a=\"\">"}},  // `<!-->` is not closed by itself
      {"<![cdata[<p>]]><i>", {"<![cdata[<p>]]><i data-a=\"\">"}},  // lower case: a declaration to '>'
      {"<!-- <p>", {"<!-- <p>"}},
      {"<![CDATA[ <p>", {"<![CDATA[ <p>"}},
      {"<? <p>", {"<? <p>"}},
      {"<script>if (a<b) { x = '<div>' }</script><div>",
       {"<script data-a=\"\">if (a<b) { x = '<div>' }</script><div data-a=\"\">"}},
      {"<script><p></SCRIPT ><i>", {"<script data-a=\"\"><p></SCRIPT ><i data-a=\"\">"}},
      {"<style></styles><p></style><i>", {"<style data-a=\"\"></styles><p></style><i data-a=\"\">"}},
      {"<title><p>", {"<title data-a=\"\"><p>"}},
      {"<textarea></textarea", {"<textarea data-a=\"\"></textarea"}},
      {"<xmp></p><p></xmps></XMP/><i>", {"<xmp data-a=\"\"></p><p></xmps></XMP/><i data-a=\"\">"}},
      {"<IFRAME/x></p><p></iframe\f><i>", {"<IFRAME/x data-a=\"\"></p><p></iframe\f><i data-a=\"\">"}},
      {"<plaintext></plaintext><p>", {"<plaintext data-a=\"\"></plaintext><p>"}},  // no end tag ends it
      {"</div><p>", {"</div><p data-a=\"\">"}},
      {"<div></br><p>", {"<div data-a=\"\"></br><p>"}},  // void end tags do not close
      {"<div></ div><p>", {"<div data-a=\"\"></ div><p data-a=\"\">"}},
      {"a < b <3 <", {"a < b <3 <"}},
      // A tag the text ends inside is copied as it stands.
      {"<div", {"<div"}},
      {"<div class='x", {"<div class='x"}},
      {"<div class ", {"<div class "}},
      {"<div /", {"<div /"}},
      {"<i></i><p a=\"x>y", {"<i data-a=\"\"></i><p a=\"x>y"}},
      {T + "</template><p a=x", {"", "<p a=x"}, {{"c1", "<template n-render-id='c1' data-a=\"\"></template>", true}}},
      {"</p", {"</p"}},
      {"<p>\xC3\xA9<i t='\xE2\x82\xAC'>", {"<p data-a=\"\">\xC3\xA9<i t='\xE2\x82\xAC'>"}},
      // Placeholders.
      {"<div>" + T + "</template></div>",
       {"<div data-a=\"\">", "</div>"},
       {{"c1", T + "</template>", false}}},
      {T + "</template>", {"", ""}, {{"c1", "<template n-render-id='c1' data-a=\"\"></template>", true}}},
      {"<TEMPLATE N-RENDER-ID='c1'> \n </Template ><p>",
       {"", "<p data-a=\"\">"},
       {{"c1", "<TEMPLATE N-RENDER-ID='c1' data-a=\"\"> \n </Template >", true}}},
      {T + "</template>" + T + "</template>",
       {"", "", ""},
       {{"c1", "<template n-render-id='c1' data-a=\"\"></template>", true},
        {"c1", "<template n-render-id='c1' data-a=\"\"></template>", true}}},
      {"<p><template n-render-id=c1></template><template n-render-id></template>",
       {"<p data-a=\"\">", "", ""},
       {{"c1", "<template n-render-id=c1></template>", false},
        {"", "<template n-render-id></template>", false}}},
      {"<p><template n-render-id='a' n-render-id=\"b\"></template>",
       {"<p data-a=\"\">", ""},
       {{"b", "<template n-render-id='a' n-render-id=\"b\"></template>", false}}},
      {"<p><template n-render-id='\xC3\xA9'></template>",
       {"<p data-a=\"\">", ""},
       {{"\xC3\xA9", "<template n-render-id='\xC3\xA9'></template>", false}}},
      // Not placeholders: a body, a self-closing tag, a comment body, a near-miss end tag,
      // a truncated end tag, another attribute, another element.
      {T + " x </template><p>", {"<template n-render-id='c1' data-a=\"\"> x </template><p data-a=\"\">"}},
      {"<template n-render-id='c1'/><p>", {"<template n-render-id='c1' data-a=\"\"/><p data-a=\"\">"}},
      {T + "<!-- --></template><p>", {"<template n-render-id='c1' data-a=\"\"><!-- --></template><p data-a=\"\">"}},
      {T + "</templatex><p>", {"<template n-render-id='c1' data-a=\"\"></templatex><p data-a=\"\">"}},
      {T + "</template", {"<template n-render-id='c1' data-a=\"\"></template"}},
      {T + "  ", {"<template n-render-id='c1' data-a=\"\">  "}},
      {"<template n-render='c1'></template>", {"<template n-render='c1' data-a=\"\"></template>"}},
      {"<div n-render-id='c1'></div>", {"<div n-render-id='c1' data-a=\"\"></div>"}},
  };
  // Every row marks with "n-render-id" as the placeholder attribute name.
  for (const Case& c : cases) {
    MarkResult r = mark_html(c.html, c.roots, "n-render-id");
    // A top-level placeholder is root and gets the row's roots; one nested in an element, as in
    // "<div>" + T, gets none and keeps its html unchanged.
    MarkResult want;
    want.segments = c.segments;
    for (const Ph& p : c.placeholders)
      want.placeholders.push_back({p.id, p.html, p.root ? c.roots : std::vector<std::string>{}});
    // The show comparison alone would miss which names were added, since it prints only their
    // count; the second check compares the placeholders whole.
    EXPECT_EQ(show(r), show(want)) << "input: " << c.html;
    EXPECT_EQ(r.placeholders, want.placeholders) << "input: " << c.html;
  }
}

// Rebuilds the marked text by interleaving segments and placeholder html; relies on at least one
// segment and one more segment than placeholders, which the test below asserts.
std::string join(const MarkResult& r) {
  std::string out = r.segments[0];
  for (size_t i = 0; i < r.placeholders.size(); ++i) out += r.placeholders[i].placeholder_html + r.segments[i + 1];
  return out;
}

// Random markup from a small alphabet of fragments that hit every construct.
std::string random_markup(std::mt19937& rng) {
  // Fragments include unfinished pieces ("<a b", lone quotes, "<!--", "<") so concatenations
  // produce truncated tags, comments and raw-text elements.
  static const char* pieces[] = {"<div>", "</div>", "<p class='a b'>", "<br>", "</br>", "<img/>",
                                 "<template n-render-id=\"x\">", "</template>", " ", "\n", "text",
                                 "<!--", "-->", "<![CDATA[", "]]>", "<!x>", "<?p?>", "<", ">", "/",
                                 "=", "'", "\"", "<script>", "</script>", "<a b", "\xC3\xA9", "</ p>"};
  std::string s;
  // Between 0 and 23 pieces, so the empty input is also drawn.
  int count = rng() % 24;
  for (int i = 0; i < count; ++i) s += pieces[rng() % std::size(pieces)];
  return s;
}

TEST(MarkHtml, JoinGivesInputWithSpliceInserted) {
  // Fixed seed so a failing input recurs on every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string html = random_markup(rng);
    // With no roots nothing is inserted, so the join must equal the input byte for byte.
    MarkResult bare = mark_html(html, {}, "n-render-id");
    ASSERT_EQ(join(bare), html);
    ASSERT_EQ(bare.segments.size(), bare.placeholders.size() + 1);

    // With root "q" each insertion is the five bytes ` q=""`.
    std::vector<std::string> roots = {"q"};
    MarkResult with = mark_html(html, roots, "n-render-id");
    std::string joined = join(with);
    // Removing every inserted ` q=""` gives the input back (the alphabet never writes it),
    // with `""` only where an `=` and spaces come right before a '>'.
    std::string stripped;
    // Skips every ` q=""` occurrence; since no piece can spell it, only inserted text is removed.
    for (size_t i = 0; i < joined.size();) {
      if (joined.compare(i, 5, " q=\"\"") == 0) {
        i += 5;
      } else {
        stripped += joined[i++];
      }
    }
    // What stripping should leave: the input with `""` added wherever the scan filled an empty
    // attribute value.
    std::string filled = html;
    MarkPlan plan = plan_marks(reinterpret_cast<const uint8_t*>(html.data()), html.size(), U"n-render-id");
    // Empty values inside placeholders count only for root placeholders, matching the EdgeCases
    // rows where a root template gets n-render-id="" but a nested one keeps `n-render-id= ` as
    // written.
    std::vector<uint32_t> empty = plan.empty_values;
    for (const MarkPlaceholder& ph : plan.placeholders)
      if (ph.is_root && ph.empty_value) empty.push_back(ph.insert_at);
    std::sort(empty.begin(), empty.end());
    // Inserts from the highest offset down so lower offsets stay valid; with offsets 3 and 7,
    // inserting at 7 first leaves 3 pointing at the same byte.
    for (size_t k = empty.size(); k-- > 0;) {
      const uint32_t at = empty[k];
      // Each filled position is the '>' of a tag whose last non-space, non-newline byte before it
      // is '='.
      ASSERT_EQ(html[at], '>') << html;
      ASSERT_EQ(html[html.find_last_not_of(" \n", at - 1)], '=') << html;
      filled.insert(at, "\"\"");
    }
    ASSERT_EQ(stripped, filled);
    // Roots change only inserted text, never how many placeholders are found.
    ASSERT_EQ(with.placeholders.size(), bare.placeholders.size()) << html;
  }
}

// The same plan over UTF-16 and UTF-32 units, mapped back to UTF-8 offsets.
template <class Ch>
void expect_same_plan_as_utf8(std::string_view utf8_text) {
  // Decodes UTF-8 to one unit per code point; byte_offset[i] is where unit i starts in the UTF-8
  // text.
  std::vector<Ch> units;
  std::vector<uint32_t> byte_offset;  // unit index -> UTF-8 offset
  for (size_t i = 0; i < utf8_text.size();) {
    uint32_t len = 0;
    char32_t cp = utf8::decode(utf8_text, i, &len);
    byte_offset.push_back(static_cast<uint32_t>(i));
    units.push_back(static_cast<Ch>(cp));
    i += len;
  }
  // Extra entry for the end index, so end offsets equal to the unit count map to the text's byte
  // length.
  byte_offset.push_back(static_cast<uint32_t>(utf8_text.size()));
  // The wide scan gets the attribute as code points; the narrow scan gets its UTF-8 bytes each
  // widened to one char32_t, so both scans compare unit for unit in their own encoding.
  std::u32string attr = U"N-render-\u00e9";
  MarkPlan wide = plan_marks(units.data(), units.size(), attr);
  std::string attr_utf8 = "N-render-\xC3\xA9";
  std::u32string attr_bytes;
  for (unsigned char c : attr_utf8) attr_bytes.push_back(c);
  MarkPlan narrow = plan_marks(reinterpret_cast<const uint8_t*>(utf8_text.data()), utf8_text.size(), attr_bytes);
  // Insertion offsets from the wide scan, mapped through byte_offset, must equal the byte scan's
  // offsets.
  ASSERT_EQ(wide.insertions.size(), narrow.insertions.size()) << utf8_text;
  for (size_t i = 0; i < wide.insertions.size(); ++i)
    EXPECT_EQ(byte_offset[wide.insertions[i]], narrow.insertions[i]) << utf8_text;
  ASSERT_EQ(wide.placeholders.size(), narrow.placeholders.size()) << utf8_text;
  // Every placeholder offset (start, end, insert point, id range) is mapped the same way, and root
  // status must agree.
  for (size_t i = 0; i < wide.placeholders.size(); ++i) {
    const auto& w = wide.placeholders[i];
    const auto& n = narrow.placeholders[i];
    EXPECT_EQ(byte_offset[w.start], n.start);
    EXPECT_EQ(byte_offset[w.end], n.end);
    EXPECT_EQ(byte_offset[w.insert_at], n.insert_at);
    EXPECT_EQ(byte_offset[w.id.start], n.id.start);
    EXPECT_EQ(byte_offset[w.id.end], n.id.end);
    EXPECT_EQ(w.is_root, n.is_root);
  }
}

TEST(MarkHtml, WideStorageScansLikeUtf8) {
  const char* texts[] = {
      "<p t='\xE2\x82\xAC'>\xC3\xA9<template n-render-\xC3\xA9='\xE4\xB8\xAD'> </template><i>",
      "<div>\xE4\xB8\xAD<template N-RENDER-\xC3\xA9=\xE2\x82\xAC></template></div><b \xC3\xA9>",
      "\xF0\x9F\x98\x80<script>\xF0\x9F\x98\x80</script><x>",
  };
  for (const char* t : texts) {
    expect_same_plan_as_utf8<uint32_t>(t);
    // The 16-bit scan runs only on texts without a 4-byte UTF-8 lead, since the static_cast above
    // would truncate code points past U+FFFF.
    if (std::string_view(t).find('\xF0') == std::string_view::npos) expect_same_plan_as_utf8<uint16_t>(t);
  }
}

TEST(MarkHtml, PlaceholderNameFoldsAsciiOnly) {
  // Non-ASCII letters are compared exactly: U+00C9 is not U+00E9 folded.
  std::u32string attr = U"n-\u00e9";
  // The first template's name differs only by U+00C9 against U+00E9 and must not match; the second
  // differs only by ASCII case ('N') and must.
  std::u32string text = U"<template N-\u00c9=1></template><template N-\u00e9=2></template>";
  // char32_t and uint32_t share size, so the text is scanned as 32-bit units.
  MarkPlan plan = plan_marks(reinterpret_cast<const uint32_t*>(text.data()), text.size(), attr);
  ASSERT_EQ(plan.placeholders.size(), 1u);
  // The id range selects the value of the matching template, "2".
  EXPECT_EQ(text.substr(plan.placeholders[0].id.start, plan.placeholders[0].id.size()), U"2");
}

TEST(MarkHtml, PathologicalInputStaysLinear) {
  // Many unclosed constructs; each search must not restart from every '<'.
  std::string html;
  // Each "</scrip" fails to close the script, so everything after the first <script> is raw text
  // that a restarting search would rescan.
  for (int i = 0; i < 200000; ++i) html += "<script></scrip";
  // 200000 '<' then 200000 '-': each '<' begins a possible tag or comment that never completes.
  html += std::string(200000, '<') + std::string(200000, '-');
  MarkResult r = mark_html(html, std::vector<std::string>{"a"}, "x");
  // With "x" as placeholder name no placeholder exists, leaving a single segment.
  EXPECT_EQ(r.segments.size(), 1u);
  // Only the first script tag is marked; the others lie inside its raw text.
  EXPECT_EQ(r.segments[0].substr(0, 17), "<script a=\"\"></sc");

  // Tags the text ends inside: many quoted-value fragments, and one at the end of a long text.
  std::string fragments;
  // The first quote never closes, so the whole text is one unfinished tag and is copied unchanged.
  for (int i = 0; i < 300000; ++i) fragments += "<p a=\"x";
  // An 8 MiB run of text followed by an unfinished tag at the very end.
  std::string long_text = std::string(8 << 20, 'x') + "<p a='x";
  for (const std::string& text : {fragments, long_text}) {
    MarkResult unfinished = mark_html(text, std::vector<std::string>{"a"}, "x");
    ASSERT_EQ(unfinished.segments.size(), 1u);
    // EXPECT_TRUE on == keeps a failure from printing the multi-megabyte strings.
    EXPECT_TRUE(unfinished.segments[0] == text);
  }
}

}  // namespace
}  // namespace nuvra::html_transform
