// The template compiler: a Template becomes a flat list of IrValues (merged static markup
// and runtime calls) that a backend writes as source text.
#pragma once

#include <functional>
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

using ValueSink = std::function<void(IrValue)>;

struct CompileError {
  CompileErrorKind kind = CompileErrorKind::Value;
  std::string message;
  bool operator==(const CompileError&) const = default;
};

// Compiles the template, which it only reads. The first error anywhere ends the compilation.
Result<std::vector<IrValue>, CompileError> compile_template_ir(const Template& tmpl);

// The same values, each handed to `sink` as soon as it is final, so the values of a large
// template are never all held at once. On an error the values already handed on are void.
Result<void, CompileError> compile_template_streamed(const Template& tmpl, const ValueSink& sink);

}  // namespace nuvra::template_parser
