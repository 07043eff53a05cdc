// F-strings and t-strings. The interpolation state tells strings nested in an expression
// which quote the enclosing string uses; it is scoped to each interpolation.
#include "fexo_python_formatter/other/interpolated_string_element.h"

#include <vector>

#include "fexo_formatter/builders.h"
#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/string/normalize.h"
#include "fexo_python_formatter/verbatim.h"
#include "python_parser/python_parser.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LineKind;
using fexo_formatter::TagKind;
using python_parser::ExprKind;

// Each conversion suffix is two columns wide; any other value, such as no conversion, writes
// nothing.
FormatResult write_conversion(python_parser::Conversion conversion, Formatter& f) {
  switch (conversion) {
    case python_parser::Conversion::Str: return f.write_element(FormatElement::owned_text("!s", fexo_formatter::TextWidth::single_line(2)));
    case python_parser::Conversion::Repr: return f.write_element(FormatElement::owned_text("!r", fexo_formatter::TextWidth::single_line(2)));
    case python_parser::Conversion::Ascii: return f.write_element(FormatElement::owned_text("!a", fexo_formatter::TextWidth::single_line(2)));
    default: return {};
  }
}

bool parenthesized(const PythonFormatContext& ctx, const python_parser::Expr* expr) {
  return was_parenthesized_in_source(ctx, expr);
}

// Whether the expression's leftmost sub-expression opens with a brace, which would read as
// an escaped brace right after "{".
bool needs_bracket_spacing(const python_parser::Expr* expr, const PythonFormatContext& ctx) {
  if (const auto* tuple = python_parser::as<python_parser::Tuple>(expr)) {
    if (!parenthesized(ctx, expr) && tuple->elts.size() == 1) return false;
  }
  // The depth cap bounds the walk over deeply nested operands.
  for (int depth = 0; depth < 10000 && expr != nullptr; ++depth) {
    const python_parser::Expr* next = nullptr;
    switch (expr->kind) {
      case ExprKind::Dict: case ExprKind::Set: case ExprKind::DictComp: case ExprKind::SetComp:
        return true;
      case ExprKind::BoolOp: next = python_parser::as<python_parser::BoolOp>(expr)->values.front(); break;
      case ExprKind::BinOp: next = python_parser::as<python_parser::BinOp>(expr)->left; break;
      case ExprKind::IfExp: next = python_parser::as<python_parser::IfExp>(expr)->body; break;
      case ExprKind::Generator:
        // A generator with its own parentheses starts with "(", not a brace.
        if (parenthesized(ctx, expr) || python_parser::as<python_parser::Generator>(expr)->parenthesized) return false;
        next = python_parser::as<python_parser::Generator>(expr)->elt;
        break;
      case ExprKind::Compare: next = python_parser::as<python_parser::Compare>(expr)->left; break;
      case ExprKind::Call: next = python_parser::as<python_parser::Call>(expr)->func; break;
      case ExprKind::Attribute: next = python_parser::as<python_parser::Attribute>(expr)->value; break;
      case ExprKind::Subscript: next = python_parser::as<python_parser::Subscript>(expr)->value; break;
      case ExprKind::Tuple: {
        const auto* tuple = python_parser::as<python_parser::Tuple>(expr);
        if (tuple->parenthesized || tuple->elts.empty()) return false;
        next = tuple->elts.front();
        break;
      }
      case ExprKind::Slice: next = python_parser::as<python_parser::Slice>(expr)->lower; break;
      default: return false;
    }
    // A missing operand stops the walk, as does a parenthesized one. Slice without lower is an
    // example of a missing operand; a parenthesized one means the text begins with "(".
    if (next == nullptr || parenthesized(ctx, next)) return false;
    expr = next;
  }
  return false;
}

}  // namespace

FormatResult write_debug_text(std::string_view text, Formatter& f) {
  // A rewritten copy from rewrite_carriage_returns is written when one is returned; otherwise the
  // text is written unchanged.
  std::optional<std::string> rewritten = rewrite_carriage_returns(text);
  return write_owned_text(rewritten ? std::string_view(*rewritten) : text, f);
}

FormatResult write_interpolated_literal_element(const python_parser::InterpolatedElement& element, python_parser::StringFlags flags,
                                                Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  ByteRange r = element.range;
  std::string_view text = ctx.source.substr(r.start, r.end - r.start);
  // The literal text is normalized with the enclosing string's flags. If normalization produced
  // new text it is written as owned text. Otherwise a slice of the source is written, its width
  // measured with the indent width.
  BodyText body = normalize_string_body(text, 0, flags, false);
  if (body.text().empty()) return {};
  if (body.is_owned()) return write_owned_text(body.text(), f);
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, r.start, r.end);
  return f.write_element(FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
}

FormatResult format_interpolation_content(const python_parser::InterpolationElement& interpolation, python_parser::StringFlags flags,
                                          bool line_breaks, bool bracket_spacing, InterpolationLayout layout,
                                          Formatter& f) {
  // The interpolation state is changed only within this scope. It is restored when the function
  // returns.
  ScopedContext scope(f);
  InterpolationState& state = scope.context().interpolation_state;
  // A field directly in a string becomes Inside; a field inside another field becomes Nested.
  // parent_flags gives strings in the expression the enclosing string's quotes.
  state.kind = state.kind == InterpolationKind::Outside ? InterpolationKind::Inside : InterpolationKind::Nested;
  state.parent_flags = flags.bits;
  state.layout = layout;
  auto spacing = [&]() {
    // With line breaks allowed, the spacing is a space-or-break line; without them it is a plain
    // space.
    return line_breaks ? f.write_element(FormatElement::line(LineKind::SpaceOrBreak)) : f.write_element(FormatElement::space());
  };
  if (bracket_spacing) NUVRA_TRY_VOID(spacing());
  NUVRA_TRY_VOID(format_expression(interpolation.expression, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(write_conversion(interpolation.conversion, f));
  if (const python_parser::FormatSpec* spec = interpolation.format_spec) {
    // A trailing comment on the expression ends at its line's end. A break-or-nothing line is
    // therefore written before ":" so the colon is not written on the comment's line.
    if (!comments_of(f).trailing(python_parser::ref(interpolation.expression)).empty()) {
      NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::BreakOrNothing)));
    }
    NUVRA_TRY_VOID(write_static(":", f));
    for (const python_parser::InterpolatedElement* e : spec->elements) {
      if (e->kind == python_parser::ElementKind::Literal) {
        NUVRA_TRY_VOID(write_interpolated_literal_element(*e, flags, f));
      } else {
        // Inside a field that is not continued, neither is a nested one.
        NUVRA_TRY_VOID(format_interpolation(*python_parser::as<python_parser::InterpolationElement>(e), flags,
                                            line_breaks ? InterpolationLayout::Multiline : InterpolationLayout::Flat,
                                            false, f));
      }
    }
  } else if (interpolation.conversion == python_parser::Conversion::None && bracket_spacing) {
    // The closing space mirrors the one after "{", but only when neither a conversion nor a spec
    // follows the expression.
    NUVRA_TRY_VOID(spacing());
  }
  return {};
}

FormatResult format_interpolation(const python_parser::InterpolationElement& interpolation, python_parser::StringFlags flags,
                                  InterpolationLayout layout, bool continued, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NodeRef node = python_parser::ref(&interpolation);
  // A debug field is written in three pieces: the text around the expression, the expression's
  // source, and the spec's source, each as written.
  if (const python_parser::DebugText* debug = interpolation.debug_text) {
    // Debug text shows the source of the expression: it is kept as written.
    NUVRA_TRY_VOID(write_static("{", f));
    // Comments inside the braces are part of the copied text.
    for (const SourceComment& c : ctx.comments->trailing(node)) c.mark_formatted();
    mark_inner_comments(node, *ctx.comments);
    NUVRA_TRY_VOID(write_debug_text(debug->leading, f));
    NUVRA_TRY_VOID(write_verbatim_source(interpolation.expression->range, f));
    NUVRA_TRY_VOID(write_debug_text(debug->trailing, f));
    NUVRA_TRY_VOID(write_conversion(interpolation.conversion, f));
    if (const python_parser::FormatSpec* spec = interpolation.format_spec) {
      NUVRA_TRY_VOID(write_static(":", f));
      NUVRA_TRY_VOID(write_verbatim_source(spec->range, f));
    }
    return write_static("}", f);
  }
  // A field continued with a backslash is copied whole from the source, comments included.
  if (continued) {
    for (const SourceComment& c : ctx.comments->trailing(node)) c.mark_formatted();
    mark_inner_comments(node, *ctx.comments);
    return write_verbatim_source(interpolation.range, f);
  }
  CommentSpan dangling = ctx.comments->dangling(node);
  // end is where the spec starts, or else the end of the field. Only line breaks before it count.
  uint32_t end = interpolation.format_spec != nullptr ? interpolation.format_spec->range.start : interpolation.range.end;
  ensure(interpolation.range.start <= end, "assertion failed: start.raw <= end.raw");
  // Breaks need the Multiline layout and one of three conditions: a target of Python 3.12 or
  // later, a triple-quoted string, or a line break already present in the field before its spec.
  // With target 3.11 and single quotes, a field on one line gets only spaces even when another
  // field made the layout Multiline.
  const bool line_breaks =
      layout == InterpolationLayout::Multiline &&
      (ctx.options.target_major > 3 || (ctx.options.target_major == 3 && ctx.options.target_minor >= 12) ||
       flags.is_triple_quoted() || python_parser::has_line_break(ctx.source, ByteRange{interpolation.range.start, end}));
  const bool bracket_spacing = needs_bracket_spacing(interpolation.expression, ctx);
  NUVRA_TRY_VOID(write_static("{", f));
  {
    ScopedContext scope(f);
    // Inside the braces the content is formatted with the parentheses nesting kind.
    scope.context().nesting_level.kind = NestingKind::Parentheses;
    auto content = [&](Formatter& out) {
      return format_interpolation_content(interpolation, flags, line_breaks, bracket_spacing, layout, out);
    };
    // These are end-of-line comments that are not yet written, placed after "{". Each is marked
    // formatted after writing, so a second pass skips it.
    auto write_dangling = [&](Formatter& out) -> FormatResult {
      for (const SourceComment& c : dangling) {
        if (c.formatted) continue;
        NUVRA_TRY_VOID(format_end_of_line_comment(c, out));
        c.mark_formatted();
      }
      return {};
    };
    if (layout == InterpolationLayout::Multiline) {
      NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
      NUVRA_TRY_VOID(write_dangling(f));
      if (interpolation.format_spec == nullptr) {
        // Without a spec, the content is soft-block-indented. Breaks can then fall after "{" and
        // before "}".
        NUVRA_TRY_VOID(fexo_formatter::write_block_indent(f, content, fexo_formatter::BlockIndentMode::Soft));
      } else {
        // No break before "}": it would separate the format spec from the brace.
        NUVRA_TRY_VOID(f.write_element(FormatElement::start_indent()));
        NUVRA_TRY_VOID(f.write_element(FormatElement::line(LineKind::BreakOrNothing)));
        NUVRA_TRY_VOID(content(f));
        NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::Indent)));
      }
      NUVRA_TRY_VOID(f.write_element(FormatElement::end(TagKind::Group)));
    } else {
      // Flat fields are written through a NoSoftBreakBuffer over f, as are their dangling
      // comments.
      fexo_formatter::NoSoftBreakBuffer flat(f);
      NUVRA_TRY_VOID(write_dangling(flat));
      NUVRA_TRY_VOID(content(flat));
    }
  }
  return write_static("}", f);
}

FormatResult format_fstring(const python_parser::InterpolatedString& part, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  LeadingDanglingTrailing comments = ctx.comments->leading_dangling_trailing(python_parser::ref(&part));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  // The fields continued with a backslash, decided once: each is written as it stands,
  // keeps the string's quotes and lets no other field break.
  std::vector<bool> continued(part.elements.size(), false);
  bool any_continued = false;
  InterpolationLayout layout = InterpolationLayout::Flat;
  for (size_t i = 0; i < part.elements.size(); ++i) {
    const python_parser::InterpolatedElement* e = part.elements[i];
    if (e->kind != python_parser::ElementKind::Interpolation) continue;
    continued[i] = has_line_continuation(ctx.source, e->range);
    any_continued = any_continued || continued[i];
    if (!continued[i] && python_parser::has_line_break(ctx.source, e->range)) layout = InterpolationLayout::Multiline;
  }
  StringContext sc = string_context_of(ctx);
  // The quotes are chosen before anything is written, since literal parts and nested strings are
  // normalized against these flags. any_continued is passed into the choice.
  python_parser::StringFlags flags = choose_string_quotes(sc, QuoteStyle::FromOptions, part, any_continued).flags;
  NUVRA_TRY_VOID(write_static(string_prefix_text(flags), f));
  NUVRA_TRY_VOID(write_static(string_quote_text(flags), f));
  for (size_t i = 0; i < part.elements.size(); ++i) {
    const python_parser::InterpolatedElement* e = part.elements[i];
    if (e->kind == python_parser::ElementKind::Literal) {
      NUVRA_TRY_VOID(write_interpolated_literal_element(*e, flags, f));
    } else {
      NUVRA_TRY_VOID(
          format_interpolation(*python_parser::as<python_parser::InterpolationElement>(e), flags, layout, continued[i], f));
    }
  }
  NUVRA_TRY_VOID(write_static(string_quote_text(flags), f));
  return format_trailing_comments(comments.trailing, f);
}

// T-strings take the f-string path; the prefix written comes from the chosen flags.
FormatResult format_tstring(const python_parser::InterpolatedString& part, Formatter& f) { return format_fstring(part, f); }

}  // namespace nuvra::fexo_python
