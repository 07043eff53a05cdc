// Python-bearing attribute values that are not plain expressions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "template_formatter/format_error.h"
#include "template_parser/ast.h"

namespace nuvra::template_formatter {

// How the template parser read an attribute's value, and so what the formatter may rewrite.
// Names match exactly, as the parser matches them: `N-FOR="..."` is static HTML that the
// compiled template writes as it stands, so it is never formatted.
enum class AttributeValueReading : uint8_t { Exact, LoopClause, FillData, Expression, Template };

AttributeValueReading attribute_value_reading(std::string_view tag_name, const template_parser::HtmlAttr& attr);

// The generator expression a loop clause is read in: "(None for ", the clause, `newline`
// (which ends a comment at its end), ")".
std::string for_clause_wrapper(std::string_view clause, std::string_view newline);

// A loop clause ("x in items") laid out within `width` columns: formatted as the clause of
// a generator expression and cut out again, then proved to be the same clause with the
// same comments. Absent when a suppression comment asks to leave it as written.
FormatResult<std::optional<std::string>> format_for_clause(std::string_view clause, uint32_t width,
                                                          std::string_view newline);

}  // namespace nuvra::template_formatter
