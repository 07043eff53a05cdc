// The sandbox's refusal texts, one row per error kind: the text before the detail and the
// text after it (a kind without a detail has it all before).
#include <array>

#include "python_safe_eval/safe_eval.h"

namespace nuvra::python_safe_eval {

namespace {

struct MessageText {
  std::string_view before;
  std::string_view after;
};

constexpr std::array<MessageText, kSandboxErrorKinds> kMessages = {{
    {"Parse error: ", ""},
    {"Validation Error: Unsupported expression: ", ""},
    {"Validation Error: Named expression target must be a simple variable name", ""},
    {"SyntaxError: assignment expression cannot rebind comprehension iteration variable '", "'"},
    {"SyntaxError: assignment expression cannot rebind lambda parameter '", "'"},
    {"Validation Error: Async comprehensions are not allowed for security reasons", ""},
    {"Validation Error: Unsupported target type in comprehension: ", ""},
    {"Validation Error: '", "' is a name the sandbox reserves for itself and cannot be bound in an expression"},
    {"Validation Error: the rewritten expression would nest brackets ", ""},
}};

}  // namespace

SandboxError sandbox_error(SandboxErrorKind kind, ByteRange range, std::string_view detail) {
  const MessageText& text = kMessages[static_cast<size_t>(kind)];
  SandboxError error{kind, range, {}};
  error.message.reserve(text.before.size() + detail.size() + text.after.size());
  error.message.append(text.before).append(detail).append(text.after);
  return error;
}

}  // namespace nuvra::python_safe_eval
