// A formatting run: the comment map of a parsed Python root, and the run that turns the
// root into a document of format elements. Nothing survives a run: group ids start at 1
// and every run gets a fresh context and map.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fexo_formatter/format_element.h"
#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/comments/map.h"
#include "fexo_python_formatter/context.h"
#include "python_parser/python_parser.h"
#include "util/result.h"

namespace nuvra::fexo_python {

// root: a Module or ExpressionRoot reference. Places every comment of ranges on a node of
// the tree; without comments the map is empty and the tree is not walked. The map refers
// to the tree's nodes, which must outlive it.
std::shared_ptr<const CommentMap> build_comment_map(NodeRef root, std::string_view source,
                                                    const CommentRanges& ranges);

// The root of a parsed module, and the context of a run over it with `options`: its text
// (`source`), tokens, comment ranges and comment map. The module must outlive both.
NodeRef module_root(const python_parser::ParsedModule& module);
PythonFormatContext module_context(const python_parser::ParsedModule& module, std::string_view source,
                                   const PythonFormatOptions& options = {});

struct FormattedDocument {
  fexo_formatter::Document document;
  PythonFormatContext context;  // keeps the run's comment map alive
};

// The frame of every run: a fresh state (group ids from 1) over context, an element
// buffer sized from the source, content written into it, expansion propagated. On failure
// the elements are discarded, the context's map reference released, and the first error
// returned.
Result<FormattedDocument, fexo_formatter::LayoutError> run_formatting(PythonFormatContext context, fexo_formatter::FormatFn content);

// Formats root into a document (expansion already propagated). On failure the elements
// are discarded, the context's map reference released, and the first error returned.
Result<FormattedDocument, fexo_formatter::LayoutError> format_python_root(PythonFormatContext context, NodeRef root);

// The text a run gives for its source.
struct PrintedPython {
  std::string text;
  bool as_written = false;  // text is the source as it stands
};

// Prints a run over root (formatted by format_python_root) and parses the printed text
// again, in root's mode. Text the parser refuses for any reason (the parentheses a layout
// adds, whichever builder writes them, can nest brackets past its limit or its recursion
// past its own) gives the source as it stands, which the parser read: a run over that
// lays it out alike and gives it back again, so the result is a fixed point either way.
// A print failure is returned as it is.
// `ReadBack::ByCaller` skips that parse for a caller that reads the printed text back
// itself and keeps its source where the text does not read (the template formatter does,
// to compare trees), so the text is not parsed twice; as_written is then always false.
enum class ReadBack : uint8_t { Parse, ByCaller };
Result<PrintedPython, fexo_formatter::PrintFailure> print_python_root(const FormattedDocument& formatted, NodeRef root,
                                                                      ReadBack read_back = ReadBack::Parse);

}  // namespace nuvra::fexo_python
