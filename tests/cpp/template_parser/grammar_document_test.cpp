// Golden match trees and failures for the document rules: template shape, HTML comments,
// declarations, processing instructions and the verbatim n-raw element.
#include "grammar_test_util.h"

namespace nuvra::grammar::testing {
namespace {

// Whitespace is text; "<!--" needs a later "-->" found after it; n-raw bodies are verbatim.
// Unclosed markup fails where the tag-name rules began, one byte after "<".
TEST(GrammarDocument, TemplateCommentsDeclarationsRaw) {
  // Each row pairs a source with its expected match tree or failure. Comment content starts after
  // "<!--", so "<!-->" and "<!--->" are directives, and "<!-- a -- b -->" is a comment with
  // content 4..12. Uppercase N-RAW, and n-raw with no end tag, become plain tags and text. An
  // n-raw end tag whose name runs on, as in "</n-rawx>", stays inside the raw content. A trailing
  // "{#" fails at 0 when it is the whole input and at its own offset otherwise.
  check_rows(GrammarRule::Template, {
    {"",
     "template@0..0[EOI@0..0]"},
    {" \n",
     "template@0..2[template_element@0..2[text@0..2] EOI@2..2]"},
    {"<a> \n<b>",
     "template@0..8[template_element@0..3[html_tag@0..3[html_start_tag@0..3[html_tag_name@1..2]]] template_element@3..5[text@3..5] template_element@5..8[html_tag@5..8[html_start_tag@5..8[html_tag_name@6..7]]] EOI@8..8]"},
    {"<!---->",
     "template@0..7[template_element@0..7[html_comment@0..7[html_comment_content@4..4]] EOI@7..7]"},
    {"<!-- a -- b -->",
     "template@0..15[template_element@0..15[html_comment@0..15[html_comment_content@4..12]] EOI@15..15]"},
    {"<!-- {{ x }} <!-- {# -->",
     "template@0..24[template_element@0..24[html_comment@0..24[html_comment_content@4..21]] EOI@24..24]"},
    {"<!-->",
     "template@0..5[template_element@0..5[html_directive@0..5] EOI@5..5]"},
    {"<!--->",
     "template@0..6[template_element@0..6[html_directive@0..6] EOI@6..6]"},
    {"<!-- x >",
     "template@0..8[template_element@0..8[html_directive@0..8] EOI@8..8]"},
    {"<!DOCTYPE html>",
     "template@0..15[template_element@0..15[html_directive@0..15] EOI@15..15]"},
    {"<!>",
     "template@0..3[template_element@0..3[html_directive@0..3] EOI@3..3]"},
    {"<?xml version=\"1.0\"?>",
     "template@0..21[template_element@0..21[html_processing_instruction@0..21] EOI@21..21]"},
    {"<n-raw>{{ x }}<b></n-raw>",
     "template@0..25[template_element@0..25[html_raw@0..25[html_raw_start_tag@0..7[html_raw_tag_name@1..6] html_raw_content@7..17 html_raw_end_tag@17..25[html_raw_tag_name@19..24]]] EOI@25..25]"},
    {"<n-raw class=\"a\">x</n-raw >",
     "template@0..27[template_element@0..27[html_raw@0..27[html_raw_start_tag@0..17[html_raw_tag_name@1..6 spacing_with_whitespace@6..7 html_attribute@7..16[html_attribute_name@7..12 html_attribute_value@12..16[double_quoted_value@13..16]]] html_raw_content@17..18 html_raw_end_tag@18..27[html_raw_tag_name@20..25 spacing@25..26]]] EOI@27..27]"},
    {"<n-raw>x</n-raw data-x>",
     "template@0..23[template_element@0..23[html_raw@0..23[html_raw_start_tag@0..7[html_raw_tag_name@1..6] html_raw_content@7..8 html_raw_end_tag@8..23[html_raw_tag_name@10..15 spacing_with_whitespace@15..16 html_attribute@16..22[html_attribute_name@16..22]]]] EOI@23..23]"},
    {"<n-raw>x</n-rawx></n-raw>",
     "template@0..25[template_element@0..25[html_raw@0..25[html_raw_start_tag@0..7[html_raw_tag_name@1..6] html_raw_content@7..17 html_raw_end_tag@17..25[html_raw_tag_name@19..24]]] EOI@25..25]"},
    {"<N-RAW>x</N-RAW>",
     "template@0..16[template_element@0..7[html_tag@0..7[html_start_tag@0..7[html_tag_name@1..6]]] template_element@7..8[text@7..8] template_element@8..16[html_tag@8..16[html_end_tag@8..16[html_tag_name@10..15]]] EOI@16..16]"},
    {"<n-raw>x",
     "template@0..8[template_element@0..7[html_tag@0..7[html_start_tag@0..7[html_tag_name@1..6]]] template_element@7..8[text@7..8] EOI@8..8]"},
    {"<n-raw></n-raw>",
     "template@0..15[template_element@0..15[html_raw@0..15[html_raw_start_tag@0..7[html_raw_tag_name@1..6] html_raw_content@7..7 html_raw_end_tag@7..15[html_raw_tag_name@9..14]]] EOI@15..15]"},
    {"<!-- never closed",
     "error@1: expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, html_title_tag_name, or html_tag_name"},
    {"<!doctype html",
     "error@1: expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, html_title_tag_name, or html_tag_name"},
    {"ab<?pi data",
     "error@3: expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, html_title_tag_name, or html_tag_name"},
    {"<n-raw><!",
     "error@9: expected html_raw_end_tag"},
    {"Hello {# x",
     "error@6: expected EOI or template_element"},
    {"{#",
     "error@0: expected template"},
    {"\n{#",
     "error@1: expected EOI or template_element"},
    {"<x",
     "error@2: expected template_comment"},
  });
}

}  // namespace
}  // namespace nuvra::grammar::testing
