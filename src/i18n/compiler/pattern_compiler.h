// Authored Fluent patterns rewritten into the restricted text a bundle line holds: every
// variable goes through NUVRA_TEXT or SLOT, numbers through NUMBER with a literal profile,
// numeric selects through NUVRA_PLURAL with exact keys, public references and private
// terms become internal IDs. Each rewritten construct records an operation tying the
// generated text back to the authored range.
//
// The compiled text parses back to the same pattern: a pattern whose own text spans lines
// starts on a new line and every continuation line is indented (4 spaces, 8 inside a
// variant), so the parser's common-indent removal gives back the authored text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/compiler/translation_checks.h"

namespace nuvra::i18n {

struct SourceMapOperation {
  std::optional<std::string> detail;
  std::string_view kind;  // one of the fixed kind words
  uint32_t authored_start = 0;
  uint32_t authored_end = 0;
  uint32_t generated_start = 0;  // relative to the fragment's text
  uint32_t generated_end = 0;
  bool operator==(const SourceMapOperation&) const = default;
};

struct CompiledFragment {
  std::string text;
  std::vector<SourceMapOperation> operations;
};

// Appends `tail`, moving its operations by the length `head` had before.
void append_fragment(CompiledFragment& head, CompiledFragment tail);
// Appends `text` and one operation covering exactly it.
void push_mapped(CompiledFragment& fragment, std::string_view text, std::string_view kind,
                 std::optional<std::string> detail, ByteRange authored);

// "exact-" + SHA-256 hex of a canonical decimal text.
std::string exact_key(std::string_view canonical);
// "nuvra-" + 20 hex digits identifying an output of a catalog in a bundle locale.
std::string internal_message_id(std::string_view bundle_locale, const PublicOutput& output,
                                const CheckedCatalog& catalog);
// "nuvra-term-" + 20 hex digits; `term` without its "-".
std::string internal_term_id(std::string_view bundle_locale, std::string_view term, const CheckedCatalog& catalog);

// What one compilation reads: the output whose message id positions the errors, the
// catalog holding the pattern, the locale graph and the contract (parameter to type).
struct PatternContext {
  const PublicOutput& output;
  size_t catalog;
  const LocaleGraph& locale_graph;
  const std::vector<CheckedCatalog>& catalogs;
  const TextMap<std::string>& contract;
};

I18nResult<CompiledFragment> compile_message_outputs(const fluent::Pattern& pattern, const PatternContext& context);
// One inline expression (a placeable's content other than a select).
I18nResult<CompiledFragment> compile_pattern(const fluent::Expression& expression, const PatternContext& context);
// One select expression.
I18nResult<CompiledFragment> compile_select(const fluent::Expression& select, const PatternContext& context);

}  // namespace nuvra::i18n
