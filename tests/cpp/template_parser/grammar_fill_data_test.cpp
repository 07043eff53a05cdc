// Golden match trees and failures for the n-fill data binding pattern: one identifier
// or a brace list of fields, aliases and rest items, whitespace only where named.
#include "grammar_test_util.h"

namespace nuvra::grammar::testing {
namespace {

// "as" needs whitespace on both sides; one trailing comma; Unicode 17 identifiers.
TEST(GrammarFillData, Patterns) {
  // Positions are byte offsets, so é takes two bytes (10..12). Whitespace around the whole pattern
  // is skipped, which gives fill_data_identifier@3..7 for " \n item \n ". A lone "as" is a field
  // name, and in "{ as as as }" the first and third are the field and its alias. When an item
  // cannot be finished, as in "{ a asb }" or "{ a: b }", the failure is reported at the item's
  // start, 2, naming fill_data_rest. A missing alias after "as" fails at 7, where the identifier
  // should begin.
  check_rows(GrammarRule::FillDataPattern, {
    {"item",
     "fill_data_pattern@0..4[fill_data_identifier@0..4 EOI@4..4]"},
    {" \n item \n ",
     "fill_data_pattern@0..10[fill_data_identifier@3..7 EOI@10..10]"},
    {"{ a, b as c, **rest }",
     "fill_data_pattern@0..21[fill_data_destructure@0..21[fill_data_item@2..3[fill_data_field@2..3[fill_data_identifier@2..3]] fill_data_item@5..11[fill_data_field@5..11[fill_data_identifier@5..6 fill_data_identifier@10..11]] fill_data_item@13..19[fill_data_rest@13..19[fill_data_identifier@15..19]]] EOI@21..21]"},
    {"{a,}",
     "fill_data_pattern@0..4[fill_data_destructure@0..4[fill_data_item@1..2[fill_data_field@1..2[fill_data_identifier@1..2]]] EOI@4..4]"},
    {"{ a , }",
     "fill_data_pattern@0..7[fill_data_destructure@0..7[fill_data_item@2..3[fill_data_field@2..3[fill_data_identifier@2..3]]] EOI@7..7]"},
    {"{}",
     "error@1: expected fill_data_item"},
    {"{,}",
     "error@1: expected fill_data_item"},
    {"{,a}",
     "error@1: expected fill_data_item"},
    {"{a,,b}",
     "error@3: expected fill_data_item"},
    {"{ ** rest }",
     "fill_data_pattern@0..11[fill_data_destructure@0..11[fill_data_item@2..9[fill_data_rest@2..9[fill_data_identifier@5..9]]] EOI@11..11]"},
    {"{ * *rest }",
     "error@2: expected fill_data_item"},
    {"{ **rest as r }",
     "error@0: expected fill_data_pattern"},
    {"{ a as }",
     "error@7: expected fill_data_identifier"},
    {"{ a asb }",
     "error@2: expected fill_data_rest"},
    {"{ a as b c }",
     "error@2: expected fill_data_rest"},
    {"{a as\nb}",
     "fill_data_pattern@0..8[fill_data_destructure@0..8[fill_data_item@1..7[fill_data_field@1..7[fill_data_identifier@1..2 fill_data_identifier@6..7]]] EOI@8..8]"},
    {"{ as }",
     "fill_data_pattern@0..6[fill_data_destructure@0..6[fill_data_item@2..4[fill_data_field@2..4[fill_data_identifier@2..4]]] EOI@6..6]"},
    {"{ as as as }",
     "fill_data_pattern@0..12[fill_data_destructure@0..12[fill_data_item@2..10[fill_data_field@2..10[fill_data_identifier@2..4 fill_data_identifier@8..10]]] EOI@12..12]"},
    {"{ _x, x1, é }",
     "fill_data_pattern@0..14[fill_data_destructure@0..14[fill_data_item@2..4[fill_data_field@2..4[fill_data_identifier@2..4]] fill_data_item@6..8[fill_data_field@6..8[fill_data_identifier@6..8]] fill_data_item@10..12[fill_data_field@10..12[fill_data_identifier@10..12]]] EOI@14..14]"},
    {"{ 1x }",
     "error@2: expected fill_data_item"},
    {"{ a-b }",
     "error@2: expected fill_data_rest"},
    {"{ a: b }",
     "error@2: expected fill_data_rest"},
    {"{ a } extra",
     "error@6: expected EOI"},
    {"a b",
     "error@2: expected EOI"},
    {"{a}{b}",
     "error@3: expected EOI"},
    {"",
     "error@0: expected fill_data_pattern"},
    {"   ",
     "error@3: expected fill_data_destructure or fill_data_identifier"},
    {"{ a‌b }",
     "fill_data_pattern@0..9[fill_data_destructure@0..9[fill_data_item@2..7[fill_data_field@2..7[fill_data_identifier@2..7]]] EOI@9..9]"},
  });
}

}  // namespace
}  // namespace nuvra::grammar::testing
