// The template compiler: a Template becomes a flat list of IrValues (merged static markup
// and runtime calls) that a backend writes as source text.
#pragma once

#include <string>
#include <vector>

#include "template_parser/ast.h"
#include "template_parser/compiler/ir.h"
#include "util/result.h"

namespace nuvra::template_parser {

// What a compile error is about; the Python layer picks the exception type from it
// (the message reads "Compile error: {}" either way).
enum class CompileErrorKind : uint32_t {
  Value = 0,   // a value the template may not hold here
  Syntax = 1,  // markup that cannot be written out (a bad tag name, children of a void element)
};

struct CompileError {
  CompileErrorKind kind = CompileErrorKind::Value;
  std::string message;
  bool operator==(const CompileError&) const = default;
};

// Compiles the template, which it only reads. The first error anywhere ends the compilation.
Result<std::vector<IrValue>, CompileError> compile_template_ir(const Template& tmpl);

// The same values written straight into `writer`'s body list as Python source, so no value
// is ever held. On an error the text already written is void.
Result<void, CompileError> compile_template_python(const Template& tmpl, PythonCodeWriter& writer);

}  // namespace nuvra::template_parser
