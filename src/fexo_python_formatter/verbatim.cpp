// Verbatim node writer: one walk over the subtree sorts its comments into those the slice
// reproduces and those outside it.
#include "fexo_python_formatter/verbatim.h"

#include <algorithm>
#include <vector>

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/identifiers.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_trivia/whitespace.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;

// Sorts comments against range. An unwritten comment inside it is marked written because the slice
// reproduces it, one starting before it goes to before, and any other goes to after. E.g. with
// range [10, 50), a comment at [20, 30) is marked, [5, 8) goes before and [45, 60) goes after.
struct Gather {
  const CommentMap* map;
  NodeRef root;
  ByteRange range;
  std::vector<const SourceComment*> before, after;

  void take(CommentSpan comments) {
    for (const SourceComment& c : comments) {
      // Comments already written are left alone, so none is written twice.
      if (c.formatted) continue;
      if (range.contains(c.range)) {
        c.mark_formatted();
      } else if (c.range.start < range.start) {
        before.push_back(&c);
      } else {
        after.push_back(&c);
      }
    }
  }
};

python_parser::WalkAction enter(void* context, NodeRef node) {
  auto& g = *static_cast<Gather*>(context);
  LeadingDanglingTrailing l = g.map->leading_dangling_trailing(node);
  // The root's leading and trailing comments stay with the caller, so only its dangling ones are
  // taken; every descendant gives all three.
  if (node == g.root) {
    g.take(l.dangling);
  } else {
    g.take(l.leading);
    g.take(l.dangling);
    g.take(l.trailing);
  }
  // Comments attached to the node's identifiers are taken too.
  for_each_identifier(node, [&](NodeRef id) {
    LeadingDanglingTrailing i = g.map->leading_dangling_trailing(id);
    g.take(i.leading);
    g.take(i.dangling);
    g.take(i.trailing);
  });
  return python_parser::WalkAction::Traverse;
}

void leave(void*, NodeRef) {}

bool by_start(const SourceComment* a, const SourceComment* b) { return a->range.start < b->range.start; }

}  // namespace

fexo_formatter::FormatResult format_verbatim_node(NodeRef node, fexo_formatter::Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  Gather g{ctx.comments.get(), node, node.range(), {}, {}};
  // With an empty map there is nothing to gather, so the walk is skipped.
  if (!g.map->empty()) python_parser::walk_source_order(node, python_parser::SourceOrderVisitor{&g, enter, leave});
  // Sorting by start writes the outside comments in source order, whatever order the walk found
  // them in.
  std::sort(g.before.begin(), g.before.end(), by_start);
  std::sort(g.after.begin(), g.after.end(), by_start);
  for (const SourceComment* c : g.before) {
    // The line breaks that follow each comment in the source are kept after it, counted before the
    // comment is written.
    uint32_t breaks = lines_after(c->range.end, ctx.source);
    NUVRA_TRY_VOID(format_comment(*c, f));
    NUVRA_TRY_VOID(write_empty_lines(breaks, f));
    c->mark_formatted();
  }
  ByteRange r = node.range();
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, r.start, r.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
  NUVRA_TRY_VOID(f.write_element(
      FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width))));
  // The pointers refer into the map, so the trailing writer marks the map's comments.
  for (const SourceComment* c : g.after) {
    NUVRA_TRY_VOID(format_trailing_comments(CommentSpan(c, 1), f));
  }
  return {};
}

void mark_inner_comments(NodeRef node, const CommentMap& comments) {
  if (comments.empty()) return;
  // Every comment of the subtree lies inside the node's range, so the gatherer marks them.
  Gather g{&comments, node, ByteRange{0, UINT32_MAX}, {}, {}};
  python_parser::walk_source_order(node, python_parser::SourceOrderVisitor{&g, enter, leave});
}

std::optional<std::string> rewrite_carriage_returns(std::string_view text) {
  // Copies the text up to the first carriage return and rewrites from there, e.g. 'a\r\nb\rc'
  // becomes 'a\nb\nc'. The output is never longer than the input, so reserving its size suffices.
  size_t first = text.find('\r');
  if (first == std::string_view::npos) return std::nullopt;
  std::string out(text.substr(0, first));
  out.reserve(text.size());
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // A line feed right after the carriage return is consumed with it.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

fexo_formatter::FormatResult write_verbatim_source(ByteRange range, fexo_formatter::Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  fexo_formatter::SourceCodeSlice slice = fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, range.start, range.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
  // The tag carries the source range's length, even when the rewritten text is shorter.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_verbatim(fexo_formatter::VerbatimKind::Source, range.end - range.start)));
  if (std::optional<std::string> rewritten = rewrite_carriage_returns(text)) {
    NUVRA_TRY_VOID(write_owned_text(*rewritten, f));
  } else {
    NUVRA_TRY_VOID(f.write_element(
        FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width))));
  }
  return f.write_element(FormatElement::end(fexo_formatter::TagKind::Verbatim));
}

}  // namespace nuvra::fexo_python
