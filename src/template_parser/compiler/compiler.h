// The template compiler: a Template becomes a flat list of IrValues (merged static markup
// and runtime calls) that a backend writes as source text.
#pragma once

#include <string>
#include <vector>

#include "template_parser/ast.h"
#include "template_parser/compiler/ir.h"
#include "util/result.h"

namespace nuvra::tmpl {

// kind 1 is raised as SyntaxError, kind 0 as ValueError ("Compile error: {}").
struct CompileError {
  uint32_t kind = 0;
  std::string message;
  bool operator==(const CompileError&) const = default;
};

// Compiles the template (consumed). The first error anywhere ends the compilation.
Result<std::vector<IrValue>, CompileError> compile_template_ir(Template tmpl);

}  // namespace nuvra::tmpl
