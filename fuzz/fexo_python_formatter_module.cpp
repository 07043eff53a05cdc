// Fuzzes the Python formatter over arbitrary bytes, in module and expression mode: what
// parses formats and prints without failure, deterministically, and every comment of the
// source is written (its text, past "#" and leading blanks, appears in the output).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/run.h"
#include "python_parser/python_parser.h"
#include "util/unicode.h"

using namespace nuvra;

namespace {

// Formats one parse with a comment map built from its comment and parenthesized ranges, aborts
// unless formatting, printing and the marking of every comment as formatted all succeed, then
// checks that each comment's text appears in the printed output.
std::string format_once(std::string_view text, fexo_python::NodeRef root, const python_parser::TokenList& tokens,
                        std::span<const ByteRange> parenthesized) {
  fexo_python::CommentRanges ranges{tokens.comments, parenthesized};
  fexo_python::PythonFormatContext context;
  context.source = text;
  context.comments = fexo_python::build_comment_map(root, text, ranges);
  context.comment_ranges = ranges;
  context.tokens = &tokens;
  // The comment map is copied out before the context is moved into format_python_root, so the
  // comments can still be walked afterwards.
  auto map = context.comments;
  auto formatted = fexo_python::format_python_root(std::move(context), root);
  if (!formatted) std::abort();
  map->for_each_comment([](const fexo_python::SourceComment& c) {
    if (!c.formatted) std::abort();
  });
  auto printed = fexo_formatter::print_document(formatted->document.elements, fexo_python::print_options({}),
                                      fexo_formatter::SourceCode{text});
  if (!printed) std::abort();
  std::string& out = printed->text;
  for (const ByteRange& r : tokens.comments) {
    // The start + 1 skips the "#": a comment "#  hi " at 0..6 gives "  hi ", which the steps below
    // trim to "hi".
    std::string_view body = text.substr(r.start + 1, r.end - r.start - 1);
    // Normalisation may change blanks after "#" and drop trailing white space.
    while (!body.empty() && (body[0] == ' ' || body[0] == '\t' || body[0] == '\f')) body.remove_prefix(1);
    while (body.starts_with("\xC2\xA0")) body.remove_prefix(2);
    body = unicode::trim_end_white_space(body);
    // Only presence anywhere in the output is checked, not position.
    if (out.find(body) == std::string::npos) std::abort();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (auto module = python_parser::parse_python_module(text)) {
    fexo_python::NodeRef root{python_parser::NodeKind::Module, module->root};
    std::string first = format_once(text, root, module->tokens, module->parenthesized_ranges);
    // Formatting the same parse a second time must give the same text, so the output is
    // deterministic.
    if (format_once(text, root, module->tokens, module->parenthesized_ranges) != first) std::abort();
  }
  // Both modes are tried independently, since a text may parse as a module, as an expression, or
  // as both.
  if (auto expression = python_parser::parse_python_expression(text)) {
    fexo_python::NodeRef root{python_parser::NodeKind::ExpressionRoot, expression->root};
    // An expression parse supplies no parenthesized ranges here, so they are collected from its
    // tokens.
    std::vector<ByteRange> parenthesized = python_parser::collect_parenthesized_ranges(expression->tokens);
    std::string first = format_once(text, root, expression->tokens, parenthesized);
    if (format_once(text, root, expression->tokens, parenthesized) != first) std::abort();
  }
  return 0;
}
