// Byte ranges of whole Fluent expressions in their catalog text: a string literal with its
// quotes, a variable with its "$", a term reference with its "-", a call up to its closing
// parenthesis. The syntax tree only ranges identifiers and raw texts, so the delimiters
// are added here and call ends are found in the text itself. Every failure is a plain
// I18N_INTERNAL_SOURCE_MAP error; none occurs for a tree parsed from the text given.
#pragma once

#include <cstdint>
#include <string_view>

#include "fluent/fluent.h"
#include "i18n/formats/i18n_error.h"
#include "util/byte_range.h"

namespace nuvra::i18n {

// Where a call ends. In an authored source, at its closing parenthesis. A linked catalog's
// text is a diagnostic layout without the parentheses, so there a function call ends with
// its last argument (named arguments come last), or with its name when it has none, and a
// term call with its last argument or its reference.
enum class CallEnd : uint8_t { Parenthesis, LastArgument };

I18nResult<ByteRange> inline_source_range(const fluent::Expression& expression, std::string_view text,
                                          CallEnd call_end = CallEnd::Parenthesis);

// As inline_source_range; a select runs from its selector to the end of the content of
// its last variant's last element (closing delimiters and braces not included).
I18nResult<ByteRange> expression_source_range(const fluent::Expression& expression, std::string_view text,
                                              CallEnd call_end = CallEnd::Parenthesis);

struct CheckedCatalog;

// expression_source_range on the catalog's text, with the call ends its kind of text has.
// A linked catalog's text is a layout without parentheses: its calls end at their last
// argument.
CallEnd catalog_call_end(const CheckedCatalog& catalog);
I18nResult<ByteRange> catalog_expression_range(const fluent::Expression& expression, const CheckedCatalog& catalog);
I18nResult<ByteRange> catalog_inline_range(const fluent::Expression& expression, const CheckedCatalog& catalog);

// The offset just after the ")" that closes the argument list opening after `offset`
// (blanks and line ends may come first); parentheses inside string literals do not count.
I18nResult<uint32_t> call_parenthesis_end(std::string_view text, uint32_t offset);

}  // namespace nuvra::i18n
