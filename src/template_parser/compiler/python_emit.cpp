// Writes compiler values as Python source. Texts become triple-quoted literals and names
// double-quoted ones; both are escaped so that any text evaluates back to itself and no
// text can end its literal early.
#include "template_parser/compiler/ir.h"

#include <algorithm>
#include <utility>

namespace nuvra::template_parser {

namespace {

// The escape for `c` inside a literal, or nullptr when `c` is written as itself.
// Backslash, quotation mark and CR are escaped (a raw CR would be read as a line end);
// NUL too, because CPython refuses source text that contains it. Line feeds stay raw in
// triple-quoted literals and are escaped in single-line ones.
const char* escape_of(char c, bool escape_line_feed) {
  switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\r': return "\\r";
    case '\n': return escape_line_feed ? "\\n" : nullptr;
    case '\0': return "\\x00";
    default: return nullptr;
  }
}

// Appends `s` escaped, copying each run of plain characters at once.
void append_escaped(std::string& out, const std::string& s, bool escape_line_feed) {
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* escape = escape_of(s[i], escape_line_feed);
    if (!escape) continue;
    out.append(s, run, i - run);
    out += escape;
    run = i + 1;
  }
  out.append(s, run, s.size() - run);
}

void append_text_literal(std::string& out, const std::string& s) {
  out += "\"\"\"";
  append_escaped(out, s, false);
  out += "\"\"\"";
}

// A single-line literal: line feeds must be escaped as well.
void append_str_literal(std::string& out, const std::string& s) {
  out += '"';
  append_escaped(out, s, true);
  out += '"';
}

void render(std::string& out, const IrValue& v);

void render_items(std::string& out, const std::vector<IrValue>& items, char open, char close) {
  out += open;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    render(out, items[i]);
  }
  if (!items.empty()) out += ',';
  out += close;
}

void render(std::string& out, const IrValue& v) {
  switch (v.kind) {
    case IrValue::Kind::Raw: out += v.text; return;
    case IrValue::Kind::Text: append_text_literal(out, v.text); return;
    case IrValue::Kind::Str: append_str_literal(out, v.text); return;
    case IrValue::Kind::Int: out += std::to_string(v.int_value); return;
    case IrValue::Kind::Bool: out += v.bool_value ? "True" : "False"; return;
    case IrValue::Kind::Tuple: render_items(out, v.items, '(', ')'); return;
    case IrValue::Kind::List: render_items(out, v.items, '[', ']'); return;
    case IrValue::Kind::Call:
      out += v.text;
      out += '(';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ", ";
        render(out, v.items[i]);
      }
      out += ')';
      return;
  }
}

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

std::vector<std::string> render_python_values(const std::vector<IrValue>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const IrValue& v : values) {
    std::string s;
    render(s, v);
    out.push_back(std::move(s));
  }
  return out;
}

std::string render_python_list(const std::vector<IrValue>& ir) {
  std::string out;
  render_items(out, ir, '[', ']');
  return out;
}

PythonCodeWriter::PythonCodeWriter() : out_("def generate_template():\n    body = [") {}

void PythonCodeWriter::add(const IrValue& v) {
  constexpr size_t kChunk = size_t{1} << 20;
  if (out_.size() >= kChunk) {
    chunks_.push_back(std::move(out_));
    out_ = std::string();
    out_.reserve(kChunk + kChunk / 4);
  }
  if (!empty_) out_ += ", ";
  empty_ = false;
  render(out_, v);
  if (v.kind == IrValue::Kind::Tuple || v.kind == IrValue::Kind::List || v.kind == IrValue::Kind::Call)
    depth_ = std::max(depth_, nuvra::template_parser::bracket_depth(v.items) + 1);
}

std::string PythonCodeWriter::finish() && {
  if (!empty_) out_ += ',';
  out_ += "]\n    return body\n";
  if (chunks_.empty()) return std::move(out_);
  size_t total = out_.size();
  for (const std::string& c : chunks_) total += c.size();
  std::string all;
  all.reserve(total);
  for (std::string& c : chunks_) {
    all += c;
    std::string().swap(c);  // each chunk goes as soon as it is copied
  }
  all += out_;
  return all;
}

std::string python_generate_code(const std::vector<IrValue>& ir) {
  PythonCodeWriter writer;
  for (const IrValue& v : ir) writer.add(v);
  return std::move(writer).finish();
}

}  // namespace nuvra::template_parser
