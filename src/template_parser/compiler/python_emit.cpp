// Writes compiler values as Python source. Texts become triple-quoted literals and names
// double-quoted ones; both are escaped so that any text evaluates back to itself and no
// text can end its literal early.
#include "template_parser/compiler/ir.h"

#include <array>
#include <charconv>
#include <utility>

#include "html_transform/unit_search.h"

namespace nuvra::template_parser {

namespace {

// A literal escapes backslash, quotation mark and CR (a raw CR would be read as a line end);
// NUL too, because CPython refuses source text that contains it. Line feeds stay raw in
// triple-quoted literals and are escaped in single-line ones.
constexpr std::array<char, 4> kTextEscapes = {'\\', '"', '\r', '\0'};
constexpr std::array<bool, 256> kStrEscapes = [] {
  std::array<bool, 256> t{};
  for (char c : kTextEscapes) t[static_cast<unsigned char>(c)] = true;
  t[static_cast<unsigned char>('\n')] = true;
  return t;
}();

std::string_view escape_of(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: return "\\x00";
  }
}

// The first byte at or after `from` that a literal escapes, or s.size(). Texts (markup, long)
// are searched a block at a time; strs (names, short) a byte at a time.
size_t next_escape(std::string_view s, size_t from, bool text) {
  if (text) return html_transform::find_first_of(s.data(), from, s.size(), kTextEscapes);
  for (; from < s.size(); ++from)
    if (kStrEscapes[static_cast<unsigned char>(s[from])]) break;
  return from;
}

// Appends `s` escaped, copying each run of plain bytes at once.
void append_escaped(std::string& out, std::string_view s, bool text) {
  size_t run = 0;
  while (true) {
    size_t at = next_escape(s, run, text);
    out.append(s.data() + run, at - run);
    if (at == s.size()) return;
    out += escape_of(s[at]);
    run = at + 1;
  }
}

}  // namespace

void PythonWriter::literal(std::string_view s, Literal kind) {
  Frame& f = frames_.back();
  bool escapes = kind == Literal::Text;
  if (f.open == kind) {
    next_piece();
    append_escaped(out_, s, escapes);
    return;
  }
  item();
  std::string_view quote = kind == Literal::Text ? "\"\"\"" : "\"";
  out_ += quote;
  append_escaped(out_, s, escapes);
  if (f.kind == Frame::MergedList)
    f.open = kind;
  else
    out_ += quote;
}

std::string PythonWriter::take() && {
  if (pieces_.empty()) return std::move(out_);
  size_t total = out_.size();
  for (const std::string& p : pieces_) total += p.size();
  std::string all;
  all.reserve(total);
  for (std::string& p : pieces_) {
    all += p;
    std::string().swap(p);  // each piece goes as soon as it is copied
  }
  all += out_;
  return all;
}

void PythonWriter::integer(uint32_t v) {
  item();
  char digits[10];
  auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out_.append(digits, static_cast<size_t>(end - digits));
}

void PythonWriter::close() {
  Frame& f = frames_.back();
  end_literal(f);
  switch (f.kind) {
    case Frame::Tuple: out_ += f.any ? std::string_view(",)") : std::string_view(")"); break;
    case Frame::List:
    case Frame::MergedList: out_ += f.any ? std::string_view(",]") : std::string_view("]"); break;
    case Frame::Call: out_ += ')'; break;
    case Frame::Top: return;  // never opened
  }
  frames_.pop_back();
}

void PythonWriter::value(const IrValue& v) {
  switch (v.kind) {
    case IrValue::Kind::Raw: raw(v.text); return;
    case IrValue::Kind::Text: text(v.text); return;
    case IrValue::Kind::Str: str(v.text); return;
    case IrValue::Kind::Int: integer(v.int_value); return;
    case IrValue::Kind::Bool: boolean(v.bool_value); return;
    case IrValue::Kind::Tuple: open_tuple(); break;
    case IrValue::Kind::List: open_list(); break;
    case IrValue::Kind::Call: open_call(v.text); break;
  }
  for (const IrValue& item : v.items) value(item);
  close();
}

namespace {

// Iterative, so the measurement itself never recurses as deep as the tree.
uint32_t bracket_depth(const std::vector<IrValue>& top) {
  uint32_t deepest = 1;
  std::vector<std::pair<const std::vector<IrValue>*, uint32_t>> pending = {{&top, 1}};
  while (!pending.empty()) {
    auto [items, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const IrValue& v : *items)
      if (v.kind == IrValue::Kind::Tuple || v.kind == IrValue::Kind::List || v.kind == IrValue::Kind::Call)
        pending.emplace_back(&v.items, depth + 1);
  }
  return deepest;
}

}  // namespace

uint32_t python_bracket_depth(const std::vector<IrValue>& ir) { return bracket_depth(ir); }

PythonCodeWriter::PythonCodeWriter(bool merged) {
  out_ = "def generate_template():\n    body = ";
  open_list(merged);
}

std::vector<std::string> PythonWriter::take_pieces() && {
  pieces_.push_back(std::move(out_));
  return std::move(pieces_);
}

void PythonCodeWriter::end_function() {
  close();
  out_ += "\n    return body\n";
}

std::string PythonCodeWriter::finish() && {
  end_function();
  return std::move(*this).take();
}

std::vector<std::string> PythonCodeWriter::finish_pieces() && {
  end_function();
  return std::move(*this).take_pieces();
}

std::string python_generate_code(const std::vector<IrValue>& ir) {
  PythonCodeWriter writer;
  for (const IrValue& v : ir) writer.add(v);
  return std::move(writer).finish();
}

}  // namespace nuvra::template_parser
