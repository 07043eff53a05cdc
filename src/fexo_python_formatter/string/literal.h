// String and bytes literal expressions: one part, or an implicit concatenation written as
// one joined literal when it can be and fits, else one part per line.
#pragma once

#include <cstdint>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/string/implicit.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

enum class StringLiteralKind : uint8_t { Ordinary = 0, Docstring = 1 };

// MaybeFlat: the parts could have been joined, the expanded form is the alternative to the
// joined one. Multipart: they cannot be joined.
enum class ConcatenationLayout : uint8_t { MaybeFlat = 0, Multipart = 1 };

// The expression with its leading and trailing comments.
fexo_formatter::FormatResult format_string_literal_expression(const python_parser::StringExpr* expr, StringLiteralKind kind,
                                                    fexo_formatter::Formatter& f);
// The expression without its comments.
fexo_formatter::FormatResult format_string_literal_parts(const python_parser::StringExpr* expr, StringLiteralKind kind,
                                               fexo_formatter::Formatter& f);
// Bytes, f-string and t-string expressions without their comments (same layout, no
// docstring mode).
fexo_formatter::FormatResult format_string_expression_parts(const StringExpressionParts& parts, fexo_formatter::Formatter& f);

// One part with its own comments.
fexo_formatter::FormatResult format_string_literal(StringLiteralKind kind, const python_parser::StringLiteral& part,
                                         fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_bytes_literal(const python_parser::BytesLiteral& part, fexo_formatter::Formatter& f);

// check_concatenation_joinable with the run's context and comment map.
std::optional<JoinedString> joinable_concatenation(const StringExpressionParts& parts, const fexo_formatter::Formatter& f);
std::optional<JoinedString> joinable_concatenation(const StringExpressionParts& parts, const PythonFormatContext& context);
bool is_multiline_string(const StringExpressionParts& parts, const fexo_formatter::Formatter& f);
bool is_multiline_string(const StringExpressionParts& parts, const PythonFormatContext& context);

fexo_formatter::FormatResult write_joined_concatenation(const JoinedString& joined, fexo_formatter::Formatter& f);
// One piece of the joined literal's body (a part's content or an f-string's literal text).
fexo_formatter::FormatResult write_joined_part_body(ByteRange content, StringFlags merged, bool interpolated, bool trim_start,
                                          bool trim_end, fexo_formatter::Formatter& f);
// Joined when the enclosing group stays flat, one part per line when it breaks.
fexo_formatter::FormatResult format_implicit_concatenation(const StringExpressionParts& parts, fexo_formatter::Formatter& f);
fexo_formatter::FormatResult format_concatenation_expanded(const StringExpressionParts& parts, ConcatenationLayout layout,
                                                 fexo_formatter::Formatter& f);

// Whether a space must stand between a docstring's last text and its closing quotes.
bool needs_closing_space(StringFlags flags, std::string_view text);

}  // namespace nuvra::fexo_python
