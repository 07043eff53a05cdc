// Codes of the formatter's refusal kinds, as Python sees them.
#include "template_formatter/format_error.h"

namespace nuvra::template_formatter {

std::string_view format_error_code(FormatErrorKind kind) {
  switch (kind) {
    case FormatErrorKind::Syntax: return "nuvra.format.syntax";
    case FormatErrorKind::Suppression: return "nuvra.format.suppression";
    case FormatErrorKind::Invariant: return "nuvra.format.invariant";
    case FormatErrorKind::Unsupported: return "nuvra.format.unsupported";
    case FormatErrorKind::ProviderInvalid: return "nuvra.format.provider-invalid";
    // Verification shares the invariant code; the kind stays distinct in FormatError.
    case FormatErrorKind::Verification: return "nuvra.format.invariant";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it gets
  // the invariant code as well.
  return "nuvra.format.invariant";
}

}  // namespace nuvra::template_formatter
