// Golden match trees and failures for the raw-text elements (script, style, textarea,
// title): case-insensitive names, bodies with expressions and comments only.
#include "grammar_test_util.h"

namespace nuvra::grammar::testing {
namespace {

// An element without its end tag falls back to an ordinary start tag followed by text.
TEST(GrammarRawText, Elements) {
  // A body is raw text broken only by {{ }} expressions and {# #} comments, so "<", braces, a
  // nested "<script>", "</div>" and "<!-- -->" stay in the text run. In "var o = {{a: 1}};" the
  // expression spans 16..24 and its python_expr 18..22 holds "a: 1". The end tag's name ignores
  // case and may carry spacing or attributes before ">". "<scripts>" and "<script/>" are ordinary
  // tags. An unclosed "{#" fails at 8, where it starts, while an end tag without ">" or an
  // unclosed expression fails at the end of the text.
  check_rows(GrammarRule::Template, {
    {"<script>if (a < b) { x(); }</script>",
     "template@0..36[template_element@0..36[html_text_container@0..36[html_script@0..36[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..27[html_script_text@8..27] html_script_end_tag@27..36[html_script_tag_name@29..35]]]] EOI@36..36]"},
    {"<script>var o = {{a: 1}};</script>",
     "template@0..34[template_element@0..34[html_text_container@0..34[html_script@0..34[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..25[html_script_text@8..16 template_expression@16..24[python_expr@18..22[python_other_char@18..19 python_other_char@19..20 python_other_char@20..21 python_other_char@21..22]] html_script_text@24..25] html_script_end_tag@25..34[html_script_tag_name@27..33]]]] EOI@34..34]"},
    {"<title>{{ page }} - Site</title>",
     "template@0..32[template_element@0..32[html_text_container@0..32[html_title@0..32[html_title_start_tag@0..7[html_title_tag_name@1..6] html_title_content@7..24[template_expression@7..17[python_expr@10..15[python_other_char@10..11 python_other_char@11..12 python_other_char@12..13 python_other_char@13..14 python_other_char@14..15]] html_title_text@17..24] html_title_end_tag@24..32[html_title_tag_name@26..31]]]] EOI@32..32]"},
    {"<textarea>{# note #}</textarea>",
     "template@0..31[template_element@0..31[html_text_container@0..31[html_textarea@0..31[html_textarea_start_tag@0..10[html_textarea_tag_name@1..9] html_textarea_content@10..20[template_comment@10..20] html_textarea_end_tag@20..31[html_textarea_tag_name@22..30]]]] EOI@31..31]"},
    {"<script></script>",
     "template@0..17[template_element@0..17[html_text_container@0..17[html_script@0..17[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..8 html_script_end_tag@8..17[html_script_tag_name@10..16]]]] EOI@17..17]"},
    {"<SCRIPT>x</script>",
     "template@0..18[template_element@0..18[html_text_container@0..18[html_script@0..18[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..9[html_script_text@8..9] html_script_end_tag@9..18[html_script_tag_name@11..17]]]] EOI@18..18]"},
    {"<Script>x</SCRIPT>",
     "template@0..18[template_element@0..18[html_text_container@0..18[html_script@0..18[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..9[html_script_text@8..9] html_script_end_tag@9..18[html_script_tag_name@11..17]]]] EOI@18..18]"},
    {"<script>x</script >",
     "template@0..19[template_element@0..19[html_text_container@0..19[html_script@0..19[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..9[html_script_text@8..9] html_script_end_tag@9..19[html_script_tag_name@11..17 spacing@17..18]]]] EOI@19..19]"},
    {"<script>x</script\n>",
     "template@0..19[template_element@0..19[html_text_container@0..19[html_script@0..19[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..9[html_script_text@8..9] html_script_end_tag@9..19[html_script_tag_name@11..17 spacing@17..18]]]] EOI@19..19]"},
    {"<script>x</script data-a>",
     "template@0..25[template_element@0..25[html_text_container@0..25[html_script@0..25[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..9[html_script_text@8..9] html_script_end_tag@9..25[html_script_tag_name@11..17 spacing_with_whitespace@17..18 html_attribute@18..24[html_attribute_name@18..24]]]]] EOI@25..25]"},
    {"<script>a<script>b</script>",
     "template@0..27[template_element@0..27[html_text_container@0..27[html_script@0..27[html_script_start_tag@0..8[html_script_tag_name@1..7] html_script_content@8..18[html_script_text@8..18] html_script_end_tag@18..27[html_script_tag_name@20..26]]]] EOI@27..27]"},
    {"<style>a</div>b</style>",
     "template@0..23[template_element@0..23[html_text_container@0..23[html_style@0..23[html_style_start_tag@0..7[html_style_tag_name@1..6] html_style_content@7..15[html_style_text@7..15] html_style_end_tag@15..23[html_style_tag_name@17..22]]]] EOI@23..23]"},
    {"<scripts>",
     "template@0..9[template_element@0..9[html_tag@0..9[html_start_tag@0..9[html_tag_name@1..8]]] EOI@9..9]"},
    {"<script/>",
     "template@0..9[template_element@0..9[html_tag@0..9[html_self_closing_tag@0..9[html_tag_name@1..7]]] EOI@9..9]"},
    {"<script>x",
     "template@0..9[template_element@0..8[html_tag@0..8[html_start_tag@0..8[html_tag_name@1..7]]] template_element@8..9[text@8..9] EOI@9..9]"},
    {"<script type=\"module\" defer>",
     "template@0..28[template_element@0..28[html_tag@0..28[html_start_tag@0..28[html_tag_name@1..7 spacing_with_whitespace@7..8 html_attribute@8..21[html_attribute_name@8..12 html_attribute_value@12..21[double_quoted_value@13..21]] spacing_with_whitespace@21..22 html_attribute@22..27[html_attribute_name@22..27]]]] EOI@28..28]"},
    {"<script{# c #}>",
     "template@0..15[template_element@0..15[html_tag@0..15[html_start_tag@0..15[html_tag_name@1..7 spacing@7..14[template_comment@7..14]]]] EOI@15..15]"},
    {"<textarea>a {b} c</textarea>",
     "template@0..28[template_element@0..28[html_text_container@0..28[html_textarea@0..28[html_textarea_start_tag@0..10[html_textarea_tag_name@1..9] html_textarea_content@10..17[html_textarea_text@10..17] html_textarea_end_tag@17..28[html_textarea_tag_name@19..27]]]] EOI@28..28]"},
    {"<style>{{ a }}<!-- x --></style>",
     "template@0..32[template_element@0..32[html_text_container@0..32[html_style@0..32[html_style_start_tag@0..7[html_style_tag_name@1..6] html_style_content@7..24[template_expression@7..14[python_expr@10..12[python_other_char@10..11 python_other_char@11..12]] html_style_text@14..24] html_style_end_tag@24..32[html_style_tag_name@26..31]]]] EOI@32..32]"},
    {"<script>{#",
     "error@8: expected EOI, template_element, html_script_end_tag, html_script_text, template_expression, or template_comment"},
    {"<script>a</script ",
     "error@18: expected html_script_end_tag, html_script_text, html_attribute, template_expression, or template_comment"},
    {"<script>{{ x",
     "error@12: expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, python_str_single, or python_other_char"},
  });
}

}  // namespace
}  // namespace nuvra::grammar::testing
