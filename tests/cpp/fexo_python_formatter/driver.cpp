// The test driver's pipeline: parse, map, context, run, print (and parse the printed text).
#include "driver.h"

#include "fexo_formatter/source_code.h"

namespace nuvra::fexo_python::testing {

// Copies the run's options, source, comment map and comment ranges into a new context and points
// it at the run's token list, which lives inside the run's module or expression, so the context
// must not outlive the run.
PythonFormatContext DriverRun::context() const {
  PythonFormatContext context;
  context.options = options;
  context.source = source;
  context.comments = comments;
  context.comment_ranges = ranges;
  context.tokens = tokens;
  return context;
}

// Keeps the parse inside the returned run so that tokens and ranges stay valid after this call,
// then builds the comment ranges and map. On a parse failure the run comes back with error set to
// "parse: ..." and no comment map.
std::unique_ptr<DriverRun> prepare(std::string_view source, ParseMode mode, const PythonFormatOptions& options) {
  auto run = std::make_unique<DriverRun>();
  run->source = std::string(source);
  run->options = options;
  // The view is taken over the run's own copy, so every offset and span refers to text owned by
  // the run.
  std::string_view text = run->source;
  // In module mode this span views the parse's own ranges. In expression mode they are first
  // collected into run->parenthesized, so in both modes the span points at storage the run owns.
  std::span<const ByteRange> parenthesized;
  if (mode == ParseMode::Module) {
    auto parsed = python_parser::parse_python_module(text);
    if (!parsed) {
      run->error = "parse: " + python_parser::render_error(parsed.error());
      return run;
    }
    run->module.emplace(std::move(parsed).value());
    run->root = NodeRef{python_parser::NodeKind::Module, run->module->root};
    run->tokens = &run->module->tokens;
    parenthesized = run->module->parenthesized_ranges;
  } else {
    auto parsed = python_parser::parse_python_expression(text);
    if (!parsed) {
      run->error = "parse: " + python_parser::render_error(parsed.error());
      return run;
    }
    run->expression.emplace(std::move(parsed).value());
    run->root = NodeRef{python_parser::NodeKind::ExpressionRoot, run->expression->root};
    run->tokens = &run->expression->tokens;
    run->parenthesized = python_parser::collect_parenthesized_ranges(*run->tokens);
    parenthesized = run->parenthesized;
  }
  // The ranges are built before the map because build_comment_map reads them.
  run->ranges = CommentRanges{run->tokens->comments, parenthesized};
  run->comments = build_comment_map(run->root, text, run->ranges);
  return run;
}

// Stops at the first stage that fails and records its prefix ("format: " or "print: ") in error. A
// failed print still leaves the formatted document in the run.
std::unique_ptr<DriverRun> run_formatter(std::string_view source, ParseMode mode, const PythonFormatOptions& options) {
  auto run = prepare(source, mode, options);
  if (!run->ok()) return run;
  auto formatted = format_python_root(run->context(), run->root);
  if (!formatted) {
    run->error = "format: " + fexo_formatter::display_layout_error(formatted.error());
    return run;
  }
  // The document is stored in the run before printing, because printing reads it from there.
  run->formatted.emplace(std::move(formatted).value());
  auto printed = print_python_root(*run->formatted, run->root);
  if (!printed) {
    run->error = "print: " + fexo_formatter::display_print_failure(printed.error());
    return run;
  }
  run->output = std::move(printed->text);
  return run;
}

// Failures come back as text, so a test comparing outputs sees "error: parse: ..." in the mismatch
// rather than stopping.
std::string format_text(std::string_view source, ParseMode mode, const PythonFormatOptions& options) {
  auto run = run_formatter(source, mode, options);
  return run->ok() ? run->output : "error: " + run->error;
}

namespace {

// Writes one line per element, indented two spaces per depth. For example, a best-fitting choice
// at depth 0 prints "best-fitting", then each of its elements indented by 2 spaces.
void dump_elements(std::string& out, std::span<const fexo_formatter::FormatElement> elements, std::string_view source, int depth) {
  using fexo_formatter::ElementKind;
  for (const fexo_formatter::FormatElement& e : elements) {
    out.append(size_t(depth) * 2, ' ');
    switch (e.kind()) {
      case ElementKind::StartTag:
      case ElementKind::EndTag:
        out += e.kind() == ElementKind::StartTag ? "start " : "end ";
        out += fexo_formatter::display_tag_kind(e.tag_kind());
        if (e.kind() == ElementKind::StartTag) {
          out += " group=" + std::to_string(e.group_id().value) +
                 " expand=" + std::to_string(static_cast<int>(e.group_expand())) +
                 " value=" + std::to_string(e.reserved_width());
        }
        break;
      case ElementKind::Space: out += "space"; break;
      case ElementKind::Line: out += "line " + std::to_string(static_cast<int>(e.line_kind())); break;
      case ElementKind::ExpandEnclosing:
        out += e.expand_reach() == fexo_formatter::ExpandReach::BreakingAfter ? "expand breaking-after" : "expand";
        break;
      case ElementKind::SourceOffset: out += "offset " + std::to_string(e.offset()); break;
      case ElementKind::StaticText:
      case ElementKind::OwnedText: out += "text \"" + std::string(e.text()) + "\""; break;
      case ElementKind::SourceCodeSlice:
        // A slice shows the source text it covers, resolved against the given source, along with
        // its encoded width.
        out += "slice \"" + std::string(fexo_formatter::source_slice_text(e.slice(), fexo_formatter::SourceCode{source})) + "\" width=" +
               std::to_string(e.text_width().encoded());
        break;
      case ElementKind::LineSuffixFlush: out += "flush"; break;
      case ElementKind::SharedElements:
        out += "shared\n";
        dump_elements(out, e.shared_elements(), source, depth + 1);
        // The header already ends in a newline, so continue skips the "\n" added after the switch.
        continue;
      case ElementKind::BestFittingChoice:
        out += "best-fitting\n";
        dump_elements(out, e.choice().elements, source, depth + 1);
        continue;
    }
    out += "\n";
  }
}

}  // namespace

// The source must be the text the document was formatted from, since slices are resolved against
// it.
std::string dump_document(const fexo_formatter::Document& document, std::string_view source) {
  std::string out;
  dump_elements(out, document.elements, source, 0);
  return out;
}

}  // namespace nuvra::fexo_python::testing
