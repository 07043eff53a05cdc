// The comparison form, built on the source-order walk. Literal text of f- and t-strings is
// merged across parts and elements (as CPython joins it into one constant), so a formatter
// may split, join or re-quote string parts without changing the form.
#include "python_parser/comparison.h"

#include <cstdio>
#include <vector>

#include "python_parser/python_parser.h"
#include "python_parser/python_parser_internal.h"

namespace nuvra::python_parser {

namespace {

// The value of a number literal: equal values of one kind give equal texts.
std::string number_value(const NumberExpr& n) {
  // Forty bytes leave room for the "%.17g" text of a double, the trailing "j" of a complex and the
  // terminator.
  char buf[40];
  switch (n.number_kind) {
    case NumberKind::Int: {
      // A value that fits in 64 bits is printed in decimal from the decoded number, so different
      // spellings of one value, such as "0x10" and "16", give one text.
      if (n.fits_u64) return std::to_string(n.int_value);
      // Only underscores are dropped and upper-case ASCII letters lowered, so "0XAB_CD" and
      // "0xabcd" agree but the digits stay in the base they were written in.
      std::string text;  // beyond 64 bits: the digits as written, case and "_" aside
      for (char c : n.text) {
        if (c == '_') continue;
        text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      }
      return text;
    }
    // "%.17g" keeps enough digits to tell any two doubles apart, while "1.0", "1.00" and "10e-1"
    // all print as "1".
    case NumberKind::Float: std::snprintf(buf, sizeof buf, "%.17g", n.float_value); return buf;
    // Only the imaginary part is printed; a complex literal has no real part of its own.
    case NumberKind::Complex: std::snprintf(buf, sizeof buf, "%.17gj", n.imag); return buf;
  }
  return {};
}

// One frame per node the walk has entered, in step with the walk's depth. A frame that is not
// `opened` writes nothing, so any items below it go into the nearest opened ancestor.
struct Frame {
  bool opened = false;  // wrote "Kind(" and owes ")"
  // Items written so far inside this node, attributes included; the next item is preceded by ", "
  // exactly when this is above zero.
  uint32_t children = 0;
};

// `out` grows only by appending. Every path of form_enter pushes one frame and form_leave pops
// one, so `stack` stays balanced with the walk.
struct FormState {
  std::string_view source;
  std::string out;
  std::vector<Frame> stack;
  // Literal text of consecutive plain parts and literal elements is joined here, so f"a" "b{x}"
  // and f"ab{x}" both write one Lit("ab") before the interpolation.
  std::string pending_literal;  // f-string literal text not yet written

  // Starts an item inside the nearest open node: ", " after a sibling.
  void begin_item() {
    // Transparent frames are skipped, so the items of an f-string part land in the list of the
    // f-string that holds them. With no opened frame (at the root) no separator is written.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (!it->opened) continue;
      if (it->children++ > 0) out += ", ";
      return;
    }
  }
  // An empty buffer writes nothing, so an f-string made only of interpolations gets no Lit item.
  void flush_literal() {
    if (pending_literal.empty()) return;
    begin_item();
    out += "Lit(";
    append_quoted(out, pending_literal);
    out += ')';
    pending_literal.clear();
  }
  void open(std::string_view name) {
    begin_item();
    out += name;
    out += '(';
    stack.push_back({true, 0});
  }
  // Counts against the top frame rather than the nearest opened one; each caller calls it right
  // after open() has pushed an opened frame, so the top is that node.
  void attribute(std::string_view name, std::string_view value, bool quoted) {
    Frame& f = stack.back();
    if (f.children++ > 0) out += ", ";
    out += name;
    out += '=';
    if (quoted) append_quoted(out, value);
    else out += value;
  }
  void transparent() { stack.push_back({false, 0}); }
};

// Writes what a node holds besides its children: operators, contexts, identifiers and shapes.
// `text` quotes its value and `field` writes it bare.
void write_attributes(FormState& s, NodeRef n) {
  auto field = [&](std::string_view name, std::string_view value) { s.attribute(name, value, false); };
  auto text = [&](std::string_view name, std::string_view value) { s.attribute(name, value, true); };
  switch (n.kind) {
    case NodeKind::BoolOp: field("op", bool_op_text(static_cast<const BoolOp*>(n.node)->op)); break;
    case NodeKind::BinOp: field("op", operator_text(static_cast<const BinOp*>(n.node)->op)); break;
    case NodeKind::UnaryOp: field("op", unary_op_text(static_cast<const UnaryOp*>(n.node)->op)); break;
    case NodeKind::Compare:
      // One "op" field per operator, in source order, so "a < b < c" and "a < b == c" differ.
      for (CmpOp op : static_cast<const Compare*>(n.node)->ops) field("op", cmp_op_text(op));
      break;
    case NodeKind::Name: {
      auto* e = static_cast<const Name*>(n.node);
      text("id", e->id);
      field("ctx", ctx_name(e->ctx));
      break;
    }
    case NodeKind::Attribute: {
      auto* e = static_cast<const Attribute*>(n.node);
      text("attr", e->attr.id);
      field("ctx", ctx_name(e->ctx));
      break;
    }
    case NodeKind::Subscript: field("ctx", ctx_name(static_cast<const Subscript*>(n.node)->ctx)); break;
    case NodeKind::Starred: field("ctx", ctx_name(static_cast<const Starred*>(n.node)->ctx)); break;
    case NodeKind::List: field("ctx", ctx_name(static_cast<const List*>(n.node)->ctx)); break;
    case NodeKind::Tuple: field("ctx", ctx_name(static_cast<const Tuple*>(n.node)->ctx)); break;
    case NodeKind::Dict: {
      // Which items unpack: "{**a, b: c}" and "{a: b, **c}" have the same children.
      std::string shape;
      // One letter per item: "{**a, b: c}" gives "*k" and "{a: b, **c}" gives "k*".
      for (const DictItem& item : static_cast<const Dict*>(n.node)->items) shape += item.key ? 'k' : '*';
      field("items", shape);
      break;
    }
    case NodeKind::Slice: {
      auto* e = static_cast<const Slice*>(n.node);
      // Marks which of the three parts are present: "x[a:]" gives "l--", "x[:b]" gives "-u-" and
      // "x[::c]" gives "--s".
      std::string shape = {e->lower ? 'l' : '-', e->upper ? 'u' : '-', e->step ? 's' : '-'};
      field("parts", shape);
      break;
    }
    case NodeKind::Parameters: {
      auto* p = static_cast<const Parameters*>(n.node);
      // The counts fix where the "/", "*" and "**" boundaries fall, so moving a parameter across
      // one of them changes the form even when the parameters appear in the same order.
      field("posonly", std::to_string(p->posonlyargs.size()));
      field("args", std::to_string(p->args.size()));
      field("vararg", p->vararg ? "1" : "0");
      field("kwonly", std::to_string(p->kwonlyargs.size()));
      field("kwarg", p->kwarg ? "1" : "0");
      break;
    }
    case NodeKind::Comprehension:
      // Written only when set, so a plain clause carries no attribute.
      if (static_cast<const Comprehension*>(n.node)->is_async) field("is_async", "true");
      break;
    case NodeKind::BooleanLiteral:
      field("value", static_cast<const BooleanExpr*>(n.node)->value ? "True" : "False");
      break;
    case NodeKind::InterpolationElement: {
      auto* f = static_cast<const InterpolationElement*>(n.node);
      // A conversion is written only when one is present, as its single character.
      if (f->conversion != Conversion::None) field("conversion", std::string(1, conversion_char(f->conversion)));
      if (f->debug_text != nullptr && f->expression != nullptr) {
        ByteRange r = f->expression->range;
        // The text of a self-documenting field is its leading text, the expression exactly as
        // written in `source`, and its trailing text. So f"{x=}" and f"{ x =}" differ, since the
        // spaces show in the output.
        std::string debug(f->debug_text->leading);
        // The source slice is added only when the range ends inside `source`; otherwise only the
        // leading and trailing text are used.
        if (r.end <= s.source.size()) debug += s.source.substr(r.start, r.end - r.start);
        debug += f->debug_text->trailing;
        text("debug", debug);
      }
      break;
    }
    case NodeKind::Keyword: {
      auto* k = static_cast<const Keyword*>(n.node);
      // A "**d" keyword has no name and writes a bare None, while a named one writes its quoted
      // name.
      if (k->arg != nullptr) text("arg", k->arg->id);
      else field("arg", "None");
      break;
    }
    case NodeKind::Parameter: text("name", static_cast<const Parameter*>(n.node)->name.id); break;
    case NodeKind::IpyEscapeExpr: text("value", static_cast<const IpyEscapeExpr*>(n.node)->value); break;
    default: break;
  }
}

// Literals open their node, write their value and skip their children. Plain string parts and
// literal elements only add to the pending text, under a transparent frame. F- and t-string parts
// are traversed transparently, and every other node opens a frame named by its kind.
WalkAction form_enter(void* context, NodeRef n) {
  auto& s = *static_cast<FormState*>(context);
  switch (n.kind) {
    case NodeKind::StringLiteral:
      s.open("Str");
      s.attribute("value", static_cast<const StringExpr*>(n.node)->value, true);
      return WalkAction::SkipChildren;
    case NodeKind::BytesLiteral:
      s.open("Bytes");
      s.attribute("value", static_cast<const BytesExpr*>(n.node)->value, true);
      return WalkAction::SkipChildren;
    case NodeKind::NumberLiteral:
      s.open("Num");
      s.attribute("value", number_value(*static_cast<const NumberExpr*>(n.node)), false);
      return WalkAction::SkipChildren;
    case NodeKind::StringPart:  // a plain part of an f-string concatenation
      s.pending_literal += static_cast<const StringLiteral*>(n.node)->value;
      // The transparent frame keeps form_leave's pop paired with this entry.
      s.transparent();
      return WalkAction::SkipChildren;
    case NodeKind::LiteralElement:
      s.pending_literal += static_cast<const LiteralElement*>(n.node)->value;
      s.transparent();
      return WalkAction::SkipChildren;
    case NodeKind::FStringPart:
    // Parts write no node of their own, so f"a{x}" "b" and f"a{x}b" give the same items under one
    // FString.
    case NodeKind::TStringPart: s.transparent(); return WalkAction::Traverse;
    case NodeKind::InterpolationElement:
      // Flushing before opening keeps the literal text before the interpolation in source order.
      s.flush_literal();
      s.open("Interpolation");
      write_attributes(s, n);
      return WalkAction::Traverse;
    default:
      s.open(node_kind_name(n.kind));
      write_attributes(s, n);
      return WalkAction::Traverse;
  }
}

void form_leave(void* context, NodeRef n) {
  auto& s = *static_cast<FormState*>(context);
  // At the end of an f-string, t-string or format spec, any text still pending is written inside
  // that node before its ")".
  if (n.kind == NodeKind::FString || n.kind == NodeKind::TString || n.kind == NodeKind::FormatSpec) {
    s.flush_literal();
  }
  // Transparent frames close without output.
  if (s.stack.back().opened) s.out += ')';
  s.stack.pop_back();
}

}  // namespace

// A null node gives the text "None". Otherwise `out` holds the text built by the walk.
std::string comparison_form(NodeRef node, std::string_view source) {
  if (!node) return "None";
  FormState state;
  state.source = source;
  walk_source_order(node, SourceOrderVisitor{&state, form_enter, form_leave});
  return std::move(state.out);
}

}  // namespace nuvra::python_parser
