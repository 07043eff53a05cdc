// Test driver of the Python formatter: parses a text (module or expression mode), builds
// the comment map, formats with the given options and prints. Every formatter test goes
// through it end to end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/run.h"
#include "python_parser/python_parser.h"

namespace nuvra::fexo_python::testing {

enum class ParseMode { Module, Expression };

// One run with everything it refers to kept alive. `error` is set when parsing,
// formatting or printing failed ("parse: ...", "format: ...", "print: ...").
struct DriverRun {
  std::string source;
  std::optional<python_parser::ParsedModule> module;
  std::optional<python_parser::ParsedExpression> expression;
  std::vector<ByteRange> parenthesized;  // expression mode: collected from the tokens
  const python_parser::TokenList* tokens = nullptr;
  CommentRanges ranges;
  PythonFormatOptions options;
  NodeRef root;
  std::shared_ptr<const CommentMap> comments;
  std::optional<FormattedDocument> formatted;
  std::string output;
  std::string error;

  bool ok() const { return error.empty(); }
  // A fresh context over the parse and the map, as a run starts with.
  PythonFormatContext context() const;
};

// Parses and builds the comment map (error set when parsing fails).
std::unique_ptr<DriverRun> prepare(std::string_view source, ParseMode mode = ParseMode::Module,
                                   const PythonFormatOptions& options = {});

std::unique_ptr<DriverRun> run_formatter(std::string_view source, ParseMode mode = ParseMode::Module,
                                         const PythonFormatOptions& options = {});

// The printed output, or "error: " and the error.
std::string format_text(std::string_view source, ParseMode mode = ParseMode::Module,
                        const PythonFormatOptions& options = {});

// One line per element (kind, tag, group id, text or slice, line kind, expansion), for
// comparing documents.
std::string dump_document(const fexo_formatter::Document& document, std::string_view source);

}  // namespace nuvra::fexo_python::testing
