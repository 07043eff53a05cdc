// Reporting helpers: error rendering, the line table, token kind names and the one-line
// debug rendering of a node (built on the source-order walk, so it covers every kind).
#include <array>
#include <cstdio>
#include <string>

#include "python_parser/python_parser.h"
#include "util/utf8.h"

namespace nuvra::python_parser {

// Builds the message as the description, then the byte offsets of the range; a range of {4, 9}
// gives "<description> at byte range 4..9".
std::string render_error(const SyntaxError& error) {
  return error.description + " at byte range " + std::to_string(error.range.start) + ".." +
         std::to_string(error.range.end);
}

LineIndex build_line_index(std::string_view source) { return LineIndex::build(source); }

// Passes the source along with the prebuilt index, so the text given here should be the text the
// index was built from.
LineColumn line_column_at(const LineIndex& index, std::string_view source, uint32_t offset) {
  return index.at(source, offset);
}

namespace {

// Indexed by the numeric TokenKind value, so the order must follow the enum's declaration order;
// the static_assert below checks only the count, not the order.
constexpr std::array<std::string_view, 101> TOKEN_NAMES = {
    "EndOfFile", "Name", "Int", "Float", "Complex", "String", "FStringStart", "FStringMiddle",
    "FStringEnd", "TStringStart", "TStringMiddle", "TStringEnd", "Comment", "Newline",
    "NonLogicalNewline", "Indent", "Dedent", "Unknown",
    "LParen", "RParen", "LSqb", "RSqb", "LBrace", "RBrace", "Colon", "Comma", "Semi", "Dot",
    "Ellipsis", "At", "Equal", "RArrow", "ColonEqual", "Exclamation",
    "Plus", "Minus", "Star", "DoubleStar", "Slash", "DoubleSlash", "Percent", "Vbar", "Amper",
    "CircumFlex", "Tilde", "LeftShift", "RightShift",
    "Less", "Greater", "EqEqual", "NotEqual", "LessEqual", "GreaterEqual",
    "PlusEqual", "MinusEqual", "StarEqual", "DoubleStarEqual", "SlashEqual", "DoubleSlashEqual",
    "PercentEqual", "AtEqual", "VbarEqual", "AmperEqual", "CircumflexEqual", "LeftShiftEqual",
    "RightShiftEqual",
    "False", "None", "True", "And", "As", "Assert", "Async", "Await", "Break", "Class", "Continue",
    "Def", "Del", "Elif", "Else", "Except", "Finally", "For", "From", "Global", "If", "Import", "In",
    "Is", "Lambda", "Nonlocal", "Not", "Or", "Pass", "Raise", "Return", "Try", "While", "With",
    "Yield",
};
static_assert(static_cast<size_t>(TokenKind::Yield) + 1 == TOKEN_NAMES.size());

}  // namespace

// No bounds check: `kind` must be one of the declared enumerators, or the lookup reads past the
// table.
std::string_view token_kind_name(TokenKind kind) { return TOKEN_NAMES[static_cast<size_t>(kind)]; }

// Assumes the keyword kinds lie contiguously from False to Yield, the same order TOKEN_NAMES lists
// them in; adding a kind inside that run makes it count as a keyword.
bool is_keyword(TokenKind kind) { return kind >= TokenKind::False && kind <= TokenKind::Yield; }

// Refusal messages carry this form, so it must convert to a Python str whatever the value.
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  // The index advances by hand because a valid multi-byte sequence is copied whole and consumes
  // several bytes at once.
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    unsigned char c = static_cast<unsigned char>(ch);
    // A lead byte whose full sequence fits inside `text` and passes the validity check is copied
    // as is; a lone or truncated lead byte falls through and is written as \xNN like any other
    // non-ASCII byte.
    if (c >= 0x80) {
      size_t length = utf8::sequence_length(c);
      if (length > 1 && i + length <= text.size() && !utf8::first_invalid(text.substr(i, length))) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
    ++i;
  }
  out.push_back('"');
}

std::string_view ctx_name(ExprContext c) {
  // Any context that is neither Load nor Store is named "Del".
  return c == ExprContext::Load ? "Load" : c == ExprContext::Store ? "Store" : "Del";
}

namespace {

// Appends "name=value, " pairs for the attributes of the node's kind; every pair ends with ", " so
// the range that dump_enter writes next follows directly. Kinds without a case add nothing.
void append_attributes(std::string& out, NodeRef n) {
  auto field = [&](std::string_view name, std::string_view value) {
    out += name;
    out.push_back('=');
    out += value;
    out += ", ";
  };
  auto text = [&](std::string_view name, std::string_view value) {
    out += name;
    out.push_back('=');
    append_quoted(out, value);
    out += ", ";
  };
  // Prefix letters come out in the fixed order u, r, R, b, f, t, then the quote style; a raw
  // triple-single-quoted bytes part with a lower-case r gives "rb'''".
  auto flags = [&](StringFlags f) {
    std::string s;
    if (f.has_u_prefix()) s += 'u';
    if (f.bits & StringFlags::RAW_LOWER) s += 'r';
    if (f.bits & StringFlags::RAW_UPPER) s += 'R';
    if (f.is_bytes()) s += 'b';
    if (f.is_fstring()) s += 'f';
    if (f.is_tstring()) s += 't';
    s += f.is_triple_quoted() ? (f.is_double_quoted() ? "\"\"\"" : "'''") : (f.is_double_quoted() ? "\"" : "'");
    field("flags", s);
  };
  switch (n.kind) {
    case NodeKind::BoolOp: field("op", bool_op_text(static_cast<const BoolOp*>(n.node)->op)); break;
    case NodeKind::BinOp: field("op", operator_text(static_cast<const BinOp*>(n.node)->op)); break;
    case NodeKind::UnaryOp: field("op", unary_op_text(static_cast<const UnaryOp*>(n.node)->op)); break;
    case NodeKind::Compare: {
      // Each operator is bracketed and the entries are space-separated, so a two-operator
      // comparison gives "[op1] [op2]" as one unquoted value.
      std::string ops;
      for (CmpOp op : static_cast<const Compare*>(n.node)->ops) {
        if (!ops.empty()) ops += ' ';
        ops += '[';
        ops += cmp_op_text(op);
        ops += ']';
      }
      field("ops", ops);
      break;
    }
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
    case NodeKind::Tuple: {
      auto* e = static_cast<const Tuple*>(n.node);
      field("ctx", ctx_name(e->ctx));
      // Boolean attributes are written only when true, so nodes with default values stay short.
      if (e->parenthesized) field("parenthesized", "true");
      break;
    }
    case NodeKind::Generator:
      if (static_cast<const Generator*>(n.node)->parenthesized) field("parenthesized", "true");
      break;
    case NodeKind::Comprehension:
      if (static_cast<const Comprehension*>(n.node)->is_async) field("is_async", "true");
      break;
    case NodeKind::NumberLiteral: text("value", static_cast<const NumberExpr*>(n.node)->text); break;
    case NodeKind::BooleanLiteral:
      field("value", static_cast<const BooleanExpr*>(n.node)->value ? "True" : "False");
      break;
    case NodeKind::StringLiteral: text("value", static_cast<const StringExpr*>(n.node)->value); break;
    case NodeKind::BytesLiteral: text("value", static_cast<const BytesExpr*>(n.node)->value); break;
    case NodeKind::StringPart: {
      auto* p = static_cast<const StringLiteral*>(n.node);
      flags(p->flags);
      text("value", p->value);
      break;
    }
    case NodeKind::BytesPart: {
      auto* p = static_cast<const BytesLiteral*>(n.node);
      flags(p->flags);
      text("value", p->value);
      break;
    }
    case NodeKind::FStringPart:
    case NodeKind::TStringPart: flags(static_cast<const InterpolatedString*>(n.node)->flags); break;
    case NodeKind::LiteralElement: text("value", static_cast<const LiteralElement*>(n.node)->value); break;
    case NodeKind::InterpolationElement: {
      auto* f = static_cast<const InterpolationElement*>(n.node);
      if (f->debug_text != nullptr) {
        text("debug_leading", f->debug_text->leading);
        text("debug_trailing", f->debug_text->trailing);
      }
      // The conversion is written as its single character, unquoted, and left out entirely when
      // there is none.
      if (f->conversion != Conversion::None) field("conversion", std::string(1, conversion_char(f->conversion)));
      break;
    }
    case NodeKind::Keyword: {
      auto* k = static_cast<const Keyword*>(n.node);
      // A keyword whose arg is null writes no attribute at all.
      if (k->arg != nullptr) text("arg", k->arg->id);
      break;
    }
    case NodeKind::Parameter: text("name", static_cast<const Parameter*>(n.node)->name.id); break;
    default:
      break;
  }
}

// Walk state shared by dump_enter and dump_leave; child_counts is used as a stack with one entry
// per open node, and its emptiness tells whether the node being entered is the root.
struct DumpState {
  std::string out;
  std::vector<uint32_t> child_counts;  // per open node
};

// Writes "Kind(attrs start..end" and leaves the parenthesis open; each child's own enter call then
// adds ", " after it. For "x" at 0..1 inside an expression statement this nests as "ExprStmt(0..1,
// Name(id=\"x\", ctx=Load, 0..1))" once both leave calls run.
WalkAction dump_enter(void* context, NodeRef n) {
  auto& s = *static_cast<DumpState*>(context);
  if (!s.child_counts.empty()) s.out += ", ";  // after the parent's range or a sibling
  s.out += node_kind_name(n.kind);
  s.out.push_back('(');
  append_attributes(s.out, n);
  s.out += std::to_string(n.node->range.start) + ".." + std::to_string(n.node->range.end);
  s.child_counts.push_back(0);
  return WalkAction::Traverse;
}

// Closes the parenthesis opened by the matching enter; this relies on the walk calling leave once
// per entered node, innermost first.
void dump_leave(void* context, NodeRef n) {
  (void)n;
  auto& s = *static_cast<DumpState*>(context);
  s.child_counts.pop_back();
  s.out.push_back(')');
}

}  // namespace

// A null node renders as "None"; otherwise the source-order walk builds the whole nested text in
// one DumpState.
std::string debug_render(NodeRef node) {
  if (!node) return "None";
  DumpState state;
  SourceOrderVisitor v{&state, dump_enter, dump_leave};
  walk_source_order(node, v);
  return state.out;
}

}  // namespace nuvra::python_parser
