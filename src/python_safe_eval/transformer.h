// The rewriting visitor: walks one expression tree depth first and replaces, in place,
// every construct that reaches outside data with a sandbox helper call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/ast.h"
#include "python_safe_eval/safe_eval.h"

namespace nuvra::python_safe_eval {

struct RecordedName {
  std::string_view name;
  uint32_t start;  // wrapped-text offsets, not shifted
  uint32_t end;
};

struct TransformOutcome {
  std::optional<SandboxError> error;  // the refusal that decides the run, if any
  std::vector<RecordedName> referenced_names;  // empty unless names were asked for
  std::vector<RecordedName> assigned_names;
};

// Rewrites the expression held by *root (which may be replaced) in the arena. `wrapped` is
// the parsed text, used for the source text of self-documenting f-string fields; error
// ranges are placed in the caller's text, `source_size` bytes long at `prefix_len`.
// `record_names` asks for the two name lists (safe_eval prints the tree and needs none).
// Without `rewrite` the tree is only checked: the same names and refusals, nothing built.
TransformOutcome transform_expression(python_parser::Arena& arena, python_parser::Expr** root, std::string_view wrapped,
                                      uint32_t prefix_len, uint32_t source_size, bool record_names,
                                      bool rewrite = true);

}  // namespace nuvra::python_safe_eval
