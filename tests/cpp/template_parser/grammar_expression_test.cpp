// Golden match trees and failures for `{{ }}` expressions (Python strings, comments and
// nested braces hide "}}"), `{# #}` comments and text.
#include "grammar_test_util.h"

namespace nuvra::grammar::testing {
namespace {

// Unclosed strings fall back to ordinary characters; stray braces fail inside expressions.
TEST(GrammarExpression, ExpressionsCommentsText) {
  // Each row pairs an input with its dumped tree, written as rule@start..end over byte offsets
  // with children in brackets, or with the first failure as error@offset and its message. In "{{ x
  // }}" the expression starts after the skipped space, at 3, and ends at 5, so the trailing space
  // is a python_other_char. In "{{ {'a': '}}'} }}" the "}}" at 9..13 sits inside python_str_single
  // and closes nothing. Comments do not nest: in "{# a {# b #} c #}" the first "#}" ends the
  // comment at 12, and " c #}" is text.
  check_rows(GrammarRule::Template, {
    {"{{}}",
     "template@0..4[template_element@0..4[template_expression@0..4[python_expr@2..2]] EOI@4..4]"},
    {"{{   }}",
     "template@0..7[template_element@0..7[template_expression@0..7[python_expr@5..5]] EOI@7..7]"},
    {"{{ x }}",
     "template@0..7[template_element@0..7[template_expression@0..7[python_expr@3..5[python_other_char@3..4 python_other_char@4..5]]] EOI@7..7]"},
    {"{{ {'a': '}}'} }}",
     "template@0..17[template_element@0..17[template_expression@0..17[python_expr@3..15[python_expr@4..13[python_str_single@4..7 python_other_char@7..8 python_other_char@8..9 python_str_single@9..13] python_other_char@14..15]]] EOI@17..17]"},
    {"{{ d['}'] }}",
     "template@0..12[template_element@0..12[template_expression@0..12[python_expr@3..10[python_other_char@3..4 python_other_char@4..5 python_str_single@5..8 python_other_char@8..9 python_other_char@9..10]]] EOI@12..12]"},
    {"{{ f'{x}' }}",
     "template@0..12[template_element@0..12[template_expression@0..12[python_expr@3..10[python_other_char@3..4 python_str_single@4..9 python_other_char@9..10]]] EOI@12..12]"},
    {"{{ x # note }}",
     "template@0..14[template_element@0..14[template_expression@0..14[python_expr@3..12[python_other_char@3..4 python_other_char@4..5 python_comment@5..12]]] EOI@14..14]"},
    {"{{ x # note\n}}",
     "template@0..14[template_element@0..14[template_expression@0..14[python_expr@3..12[python_other_char@3..4 python_other_char@4..5 python_comment@5..11 python_other_char@11..12]]] EOI@14..14]"},
    {"{{ '''a}}b''' }}",
     "template@0..16[template_element@0..16[template_expression@0..16[python_expr@3..14[python_str_triple_single@3..13 python_other_char@13..14]]] EOI@16..16]"},
    {"{{ \"\"\"a\"\"\"\" }}",
     "template@0..14[template_element@0..14[template_expression@0..14[python_expr@3..12[python_str_triple_double@3..10 python_other_char@10..11 python_other_char@11..12]]] EOI@14..14]"},
    {"{{ 'a\\'}}' }}",
     "template@0..13[template_element@0..13[template_expression@0..13[python_expr@3..11[python_str_single@3..10 python_other_char@10..11]]] EOI@13..13]"},
    {"{{ \"\\\\\" }}",
     "template@0..10[template_element@0..10[template_expression@0..10[python_expr@3..8[python_str_double@3..7 python_other_char@7..8]]] EOI@10..10]"},
    {"{{ 'abc }}",
     "template@0..10[template_element@0..10[template_expression@0..10[python_expr@3..8[python_other_char@3..4 python_other_char@4..5 python_other_char@5..6 python_other_char@6..7 python_other_char@7..8]]] EOI@10..10]"},
    {"{{ \"abc }}",
     "template@0..10[template_element@0..10[template_expression@0..10[python_expr@3..8[python_other_char@3..4 python_other_char@4..5 python_other_char@5..6 python_other_char@6..7 python_other_char@7..8]]] EOI@10..10]"},
    {"{{ a } }}",
     "error@5: expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, python_str_single, or python_other_char"},
    {"{{ { }}",
     "error@6: expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, python_str_single, or python_other_char"},
    {"Hello {{ name",
     "error@13: expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, python_str_single, or python_other_char"},
    {"{{ {a # c} }}",
     "error@12: expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, python_str_single, or python_other_char"},
    {"{# a {# b #} c #}",
     "template@0..17[template_element@0..12[template_comment@0..12] template_element@12..17[text@12..17] EOI@17..17]"},
    {"{##}",
     "template@0..4[template_element@0..4[template_comment@0..4] EOI@4..4]"},
    {"{#}",
     "error@0: expected template"},
    {"a < b",
     "template@0..5[template_element@0..5[text@0..5] EOI@5..5]"},
    {"{ x }",
     "template@0..5[template_element@0..5[text@0..5] EOI@5..5]"},
    {"}}",
     "template@0..2[template_element@0..2[text@0..2] EOI@2..2]"},
    {"#}",
     "template@0..2[template_element@0..2[text@0..2] EOI@2..2]"},
    {"a<",
     "template@0..2[template_element@0..2[text@0..2] EOI@2..2]"},
    {"<1",
     "template@0..2[template_element@0..2[text@0..2] EOI@2..2]"},
    {"x{{y}}",
     "template@0..6[template_element@0..1[text@0..1] template_element@1..6[template_expression@1..6[python_expr@3..4[python_other_char@3..4]]] EOI@6..6]"},
    {"x{# z #}",
     "template@0..8[template_element@0..1[text@0..1] template_element@1..8[template_comment@1..8] EOI@8..8]"},
  });
}

}  // namespace
}  // namespace nuvra::grammar::testing
