// Implicit concatenation ("a" "b"): whether a string expression is multi-line, and whether
// its parts can be written as one literal, with which flags. These are the decisions the
// string-literal writers take; they read comments only through a small collaborator, so
// the frame plugs in its comment map.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "fexo_python_formatter/string/normalize.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// The parts of a string, bytes, f-string or t-string expression, in source order. An
// f-string expression has kind FString even where some of its parts are plain strings.
struct StringExpressionParts {
  const python_parser::Expr* expression = nullptr;
  StringPartKind kind = StringPartKind::String;

  size_t size() const;
  const python_parser::StringPart& operator[](size_t index) const;
  bool is_implicit_concatenation() const { return size() > 1; }
};

// The parts of `expression`, or nothing when it is no string expression of those kinds.
std::optional<StringExpressionParts> string_expression_parts(const python_parser::Expr* expression);

// What the decisions read of the comment map. A null operation means "no comments".
struct StringComments {
  const void* context = nullptr;
  // The part has leading or trailing comments (dangling ones do not count).
  bool (*part_has_leading_or_trailing)(const void* context, const python_parser::StringPart& part) = nullptr;
  // The interpolation or a node below it has comments.
  bool (*contains_comments)(const void* context, const python_parser::InterpolationElement& interpolation) = nullptr;
};

// A triple-quoted string or bytes part spanning lines, or an f-/t-string part with a line
// break in triple-quoted literal text, in "=" debug text, or with comments inside an
// interpolation (format specifications included).
bool is_multiline_string(const StringExpressionParts& parts, const StringContext& context,
                         const StringComments& comments);

// An implicit concatenation that can be written as one literal.
struct JoinedString {
  StringExpressionParts parts;
  StringFlags flags;  // quote, and prefix b, f or t; never u, raw or triple-quoted
  bool is_docstring = false;
};

// The joined literal's flags, or nothing when the parts must stay apart: one part only, a
// multi-line expression, a raw or triple-quoted part, a part with its own comments, f- or
// t-string parts pinned to different quotes, or a part ending in an octal escape of fewer
// than three digits before a part starting with an octal digit (joined, the digits would
// run together into one escape).
std::optional<JoinedString> check_concatenation_joinable(const StringExpressionParts& parts,
                                                         const StringContext& context,
                                                         const StringComments& comments);

// The text of one piece of the joined literal's body: `text` (a part's content or an
// f-string's literal text, as written) rewritten for the merged flags, braces doubled when
// a plain piece joins an f- or t-string (`interpolated` off), then trimmed of Unicode white
// space at the start and/or end. Borrowed only when nothing changed at all.
BodyText joined_part_body(std::string_view text, StringFlags merged, bool interpolated, bool trim_start,
                          bool trim_end);

}  // namespace nuvra::fexo_python
