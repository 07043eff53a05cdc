// Formatter directives in template comments ("fmt: off", "fmt: on", "fmt: skip") and the
// protected ranges they leave. The formatting state is a flag: true while formatting is on.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.h"
#include "template_formatter/source.h"
#include "template_parser/ast.h"

namespace nuvra::template_formatter {

enum class Directive : uint8_t { None, Off, On, Skip };

// The directive of a template comment's value, trimmed of Unicode white space.
Directive comment_directive(std::string_view value);

// Applies "fmt: off" / "fmt: on" in a comment (spans relative to a template at `base`) to
// the state; any other comment leaves it. Refuses "fmt: off" while off and "fmt: on" while
// on (Suppression, the comment's document range).
FormatResult<bool> apply_suppression_comment(const template_parser::Comment& comment, uint32_t base, bool enabled);

// Protects the bytes of an end tag while formatting is off (`enabled` is the state after
// the element's body): the gaps between its name, its comments and the final ">", and its
// ordinary comments. Directives inside the tag switch the state as they go; "fmt: skip"
// there is refused (Suppression). Ranges are document offsets with flag 0.
FormatResult<void> protect_end_tag(const template_parser::HtmlEndTag& end_tag, uint32_t base, bool enabled,
                                   std::vector<ProtectedRange>& protected_ranges);

}  // namespace nuvra::template_formatter
