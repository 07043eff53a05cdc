// The class header: name, type parameters and bases.
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/other/arguments.h"
#include "fexo_python_formatter/statement/stmt_def.h"
#include "fexo_python_formatter/statement/type_params.h"

namespace nuvra::fexo_python {

fexo_formatter::FormatResult format_class_header(const python_parser::ClassDef* def, fexo_formatter::Formatter& f) {
  NUVRA_TRY_VOID(f.write_element(fexo_formatter::FormatElement::static_text("class")));
  NUVRA_TRY_VOID(f.write_element(fexo_formatter::FormatElement::space()));
  NUVRA_TRY_VOID(format_identifier(def->name.range, f));
  if (def->type_params != nullptr) NUVRA_TRY_VOID(format_type_parameter_list(*def->type_params, f));
  const python_parser::Arguments* arguments = def->arguments;
  if (arguments == nullptr) return {};
  if (!arguments->args.empty() || !arguments->keywords.empty()) return format_call_arguments(*arguments, f);
  // Empty parentheses go unless an own-line comment needs them; end-of-line comments move
  // behind the colon.
  CommentSpan dangling = comments_of(f).dangling(NodeRef{NodeKind::Arguments, arguments});
  for (const SourceComment& c : dangling) {
    if (c.is_own_line()) return format_call_arguments(*arguments, f);
  }
  return format_trailing_comments(dangling, f);
}

}  // namespace nuvra::fexo_python
