// Entry points of a formatting run.
#include "fexo_python_formatter/run.h"

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/comments/placement.h"
#include "fexo_python_formatter/statement/statement.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {

// Always returns a map. When the ranges hold no comments, the map stays empty and the tree is
// never walked.
std::shared_ptr<const CommentMap> build_comment_map(NodeRef root, std::string_view source,
                                                    const CommentRanges& ranges) {
  auto map = std::make_shared<CommentMap>();
  if (!ranges.comments.empty()) collect_comments(*map, root, source, ranges);
  return map;
}

NodeRef module_root(const python_parser::ParsedModule& module) {
  return NodeRef{python_parser::NodeKind::Module, module.root};
}

PythonFormatContext module_context(const python_parser::ParsedModule& module, std::string_view source,
                                   const PythonFormatOptions& options) {
  PythonFormatContext context;
  context.options = options;
  context.source = source;
  // The map below is built from the copy of the comment ranges stored in the context.
  context.comment_ranges = CommentRanges{module.tokens.comments, module.parenthesized_ranges};
  context.comments = build_comment_map(module_root(module), source, context.comment_ranges);
  // Holds a pointer into the parsed module rather than a copy, so the module has to outlive the
  // context.
  context.tokens = &module.tokens;
  return context;
}

Result<FormattedDocument, fexo_formatter::LayoutError> run_formatting(PythonFormatContext context, fexo_formatter::FormatFn content) {
  ensure(context.comments != nullptr, "formatting run without a comment map");
  fexo_formatter::FormatterState state;
  // The state points at this local context, which stays in place while content runs and is only
  // moved into the result afterwards.
  state.context = &context;
  // The buffer is sized from half the source length. For example, a 10,000-byte source gives
  // 5,000.
  fexo_formatter::ElementBuffer buffer(state, context.source.size() / 2);
  fexo_formatter::FormatResult result = content(buffer);
  if (!result) {
    // Releases this context's reference to the comment map before the error is returned.
    context.comments.reset();
    return unexpected(std::move(result).error());
  }
  fexo_formatter::Document document = buffer.into_document();
  // Expansion is propagated once over the finished document, before it is handed back for
  // printing.
  fexo_formatter::propagate_expand(document);
  return FormattedDocument{std::move(document), std::move(context)};
}

Result<FormattedDocument, fexo_formatter::LayoutError> format_python_root(PythonFormatContext context, NodeRef root) {
  ensure(root.kind == python_parser::NodeKind::Module || root.kind == python_parser::NodeKind::ExpressionRoot,
         "formatting run over a node that is no root");
  return run_formatting(std::move(context), [&](fexo_formatter::Formatter& f) {
    // The root kind has already been checked above, so each branch casts to the one node type it
    // can be.
    if (root.kind == python_parser::NodeKind::Module) return format_module(static_cast<const python_parser::Module*>(root.node), f);
    return format_expression_root(static_cast<const python_parser::ExpressionRoot*>(root.node), f);
  });
}

Result<PrintedPython, fexo_formatter::PrintFailure> print_python_root(const FormattedDocument& formatted, NodeRef root,
                                                                      ReadBack read_back) {
  const PythonFormatContext& context = formatted.context;
  NUVRA_TRY(fexo_formatter::PrintedText printed,
            fexo_formatter::print_document(formatted.document.elements, print_options(context.options),
                                           fexo_formatter::SourceCode{context.source}));
  // With `ReadBack::ByCaller`, the printed text is returned unparsed and `as_written` stays false.
  if (read_back == ReadBack::ByCaller) return PrintedPython{std::move(printed.text), false};
  // The text is re-parsed in the root's own mode: module text as a module, and an expression root
  // as an expression.
  const bool parses = root.kind == python_parser::NodeKind::Module
                          ? python_parser::parse_python_module(printed.text).ok()
                          : python_parser::parse_python_expression(printed.text).ok();
  if (parses) return PrintedPython{std::move(printed.text), false};
  // If the printed text does not parse, the source is returned unchanged with `as_written` set.
  return PrintedPython{std::string(context.source), true};
}

}  // namespace nuvra::fexo_python
