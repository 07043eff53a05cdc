// Comments that speak to tools: pragmas of linters and type checkers (an end-of-line
// pragma reserves no width, so it may run past the line width), and the formatter's own
// suppression directives.
#pragma once

#include <cstdint>
#include <string_view>

namespace nuvra::fexo_python {

// Numeric values are fixed; NotSuppression means the comment is no directive.
enum class SuppressionKind : uint8_t { Off = 0, On = 1, Skip = 2, NotSuppression = 3 };

// A "#" comment whose text (after Unicode white space) starts with "noqa" in any ASCII
// case or with "nosec", or whose text before the first ":" is one of the known tool names.
bool is_pragma_comment(std::string_view comment);

// "fmt: off" / "yapf: disable" -> Off, "fmt: on" / "yapf: enable" -> On, each as the whole
// comment; "fmt: skip" as the whole comment or as one "#"-separated piece of it -> Skip.
SuppressionKind suppression_comment_kind(std::string_view comment);

}  // namespace nuvra::fexo_python
