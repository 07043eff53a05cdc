// Function and class definitions: see stmt_def.h.
#include "fexo_python_formatter/statement/stmt_def.h"

#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/presence.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/other/parameters.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_formatter/statement/statement.h"
#include "fexo_python_formatter/statement/type_params.h"
#include "fexo_python_formatter/verbatim.h"
#include "fexo_python_trivia/pragmas.h"
#include "fexo_python_trivia/whitespace.h"
#include "python_parser/python_parser.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LineKind;

// Empty lines required after the leading comments and before trailing comments.
uint32_t required_empty_lines(const PythonFormatContext& ctx, bool class_trailing) {
  // Class trailing comments in a stub still get one empty line, while a function nested in a stub
  // gets none. A top-level stub definition gets 1; outside stubs, top level gets 2 and nested 1.
  const bool stub = ctx.options.source_kind == PythonSourceKind::Stub;
  const bool top = ctx.nesting_level.kind == NestingKind::TopLevel;
  if (class_trailing) return stub ? 1 : (top ? 2 : 1);
  if (stub) return top ? 1 : 0;
  return top ? 2 : 1;
}

// Gathers what differs between a function and a class so format_definition can handle both. header
// is handed to the Clause and writes the text from the keyword up to the colon.
struct Definition {
  NodeRef node;
  std::span<const python_parser::Decorator> decorators;
  ClauseKind clause_kind;
  fexo_formatter::FormatFn header;
  std::span<python_parser::Stmt* const> body;
  SuiteKind kind;
};

// Writes the blank line after the leading comments, then the decorators with the comments between
// them and the keyword, then the clause, then the empty lines before the first own-line trailing
// comment.
FormatResult format_definition(const Definition& d, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = comments_of(f);
  CommentSpan dangling = map.dangling(d.node);
  size_t split = 0;
  while (split < dangling.size() && dangling[split].is_own_line()) ++split;
  CommentSpan leading_definition = dangling.first(split);
  CommentSpan trailing_definition = dangling.subspan(split);

  const uint32_t required = required_empty_lines(ctx, false);
  CommentSpan leading = map.leading(d.node);
  // Walks the leading comments from the end and measures only the last own-line one; end-of-line
  // ones are passed over.
  for (size_t i = leading.size(); i-- > 0;) {
    if (!leading[i].is_own_line()) continue;
    uint32_t after = lines_after(leading[i].range.end, ctx.source);
    // after - 1 is taken as the empty lines below that comment. One BlankLine is written only if
    // there is at least one but fewer than required: with required 2 and after 2 a blank line is
    // added, while after 1 (comment right above) adds none.
    if (after >= 2 && after - 1 < required) NUVRA_TRY_VOID(write_line(LineKind::BlankLine, f));
    break;
  }

  NUVRA_TRY_VOID(format_decorators(d.decorators, leading_definition, f));
  // No AlternateBranch, since a definition opens its own clause rather than following another
  // branch.
  Clause clause{d.clause_kind, d.node, std::nullopt, d.header, trailing_definition, d.body, d.kind};
  NUVRA_TRY_VOID(format_clause_with_body(clause, f));

  const uint32_t required_after = required_empty_lines(ctx, d.kind == SuiteKind::Class);
  for (const SourceComment& c : map.trailing(d.node)) {
    if (!c.is_own_line()) continue;
    uint32_t n = lines_before(c.range.start, ctx.source);
    // n counts lines before the comment and n - 1 the empty lines between; the n == 0 check keeps
    // the unsigned subtraction from wrapping.
    uint32_t actual = n == 0 ? 0 : n - 1;
    // Up to two BlankLine elements: one if short of required_after by at least one, a second if
    // short by two. With required 2, 0 empty lines writes two and 1 writes one.
    if (actual < required_after) NUVRA_TRY_VOID(write_line(LineKind::BlankLine, f));
    if (actual + 1 < required_after) NUVRA_TRY_VOID(write_line(LineKind::BlankLine, f));
    // Only the first own-line trailing comment is measured.
    break;
  }
  return {};
}

}  // namespace

FormatResult format_decorators(std::span<const python_parser::Decorator> decorators, CommentSpan leading_definition,
                               Formatter& f) {
  if (decorators.empty()) return {};
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = comments_of(f);
  for (size_t i = 0; i < decorators.size(); ++i) {
    const python_parser::Decorator& d = decorators[i];
    // A line break goes between decorators but not before the first.
    if (i > 0) NUVRA_TRY_VOID(write_line(LineKind::AlwaysBreak, f));
    LeadingDanglingTrailing comments = map.leading_dangling_trailing(NodeRef{NodeKind::Decorator, &d});
    NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
    NUVRA_TRY_VOID(write_source_offset(d.range.start, f));
    bool skip = false;
    // Any trailing comment accepted by is_skip_comment makes the whole decorator be copied from
    // its source range instead of formatted.
    for (const SourceComment& c : comments.trailing) skip = skip || is_skip_comment(c, ctx.source);
    if (skip) {
      NUVRA_TRY_VOID(write_verbatim_source(d.range, f));
    } else {
      NUVRA_TRY_VOID(write_static("@", f));
      NUVRA_TRY_VOID(format_with_optional_parentheses(NodeRef{NodeKind::Decorator, &d}, d.expression,
                                                      ParenthesizeMode::Optional, f));
    }
    NUVRA_TRY_VOID(write_source_offset(d.range.end, f));
    NUVRA_TRY_VOID(format_trailing_comments(comments.trailing, f));
  }
  // Without comments before the keyword, only a line break separates the last decorator from the
  // keyword.
  if (leading_definition.empty()) return write_line(LineKind::AlwaysBreak, f);
  // More than one line after the last decorator's end-of-line trivia means an empty line stood
  // before the comments, and one BlankLine keeps it.
  const bool blank = lines_after_end_of_line_trivia(decorators.back().range.end, ctx.source) > 1;
  NUVRA_TRY_VOID(write_line(blank ? LineKind::BlankLine : LineKind::AlwaysBreak, f));
  return format_leading_comments(leading_definition, f);
}

FormatResult format_function_header(const python_parser::FunctionDef* def, Formatter& f) {
  const CommentMap& map = comments_of(f);
  if (def->is_async) {
    NUVRA_TRY_VOID(write_static("async", f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  }
  NUVRA_TRY_VOID(write_static("def", f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  NUVRA_TRY_VOID(format_identifier(def->name.range, f));
  if (def->type_params != nullptr) NUVRA_TRY_VOID(format_type_parameter_list(*def->type_params, f));
  // The group spans the parameters and the return annotation and is closed at the end, so they are
  // laid out together.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(format_parameters(*def->parameters, ParametersForm::Parenthesized, f));
  if (const python_parser::Expr* returns = def->returns) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    NUVRA_TRY_VOID(write_static("->", f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    LeadingDanglingTrailing own = map.leading_dangling_trailing(python_parser::ref(returns));
    // A tuple return gets parentheses only when it has leading comments, and any other annotation
    // with trailing comments always gets them. Otherwise an empty, comment-free parameter list
    // allows WhenBreaking, and anything else uses BestFitWhenBreaking.
    if (returns->kind == python_parser::ExprKind::Tuple) {
      NUVRA_TRY_VOID(format_expression(returns, own.leading.empty() ? Parentheses::Never : Parentheses::Always, f));
    } else if (!own.trailing.empty()) {
      NUVRA_TRY_VOID(format_expression(returns, Parentheses::Always, f));
    } else {
      const python_parser::Parameters& params = *def->parameters;
      const bool bare = params.empty() && !node_contains_comments(map, NodeRef{NodeKind::Parameters, &params});
      NUVRA_TRY_VOID(format_with_optional_parentheses(
          python_parser::ref(def), returns, bare ? ParenthesizeMode::WhenBreaking : ParenthesizeMode::BestFitWhenBreaking, f));
    }
  }
  return f.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
}

FormatResult format_function_definition(const python_parser::FunctionDef* def, Formatter& f) {
  // The lambda captures def by reference and runs only inside the format_definition call below,
  // while def is still alive.
  auto header = [&](Formatter& out) { return format_function_header(def, out); };
  return format_definition(Definition{python_parser::ref(def), def->decorator_list, ClauseKind::Function, header, def->body,
                                      SuiteKind::Function},
                           f);
}

FormatResult format_class_definition(const python_parser::ClassDef* def, Formatter& f) {
  auto header = [&](Formatter& out) { return format_class_header(def, out); };
  return format_definition(Definition{python_parser::ref(def), def->decorator_list, ClauseKind::Class, header, def->body,
                                      SuiteKind::Class}, f);
}

}  // namespace nuvra::fexo_python
