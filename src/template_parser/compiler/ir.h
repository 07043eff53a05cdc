// The compiler's language-neutral output: a list of IrValues (markup texts and runtime
// calls) that a backend writes as source text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::template_parser {

struct IrValue {
  enum class Kind : uint8_t { Raw, Text, Str, Int, Bool, Tuple, List, Call };
  Kind kind = Kind::Raw;
  std::string text;            // Raw, Text, Str payload; Call name
  uint32_t int_value = 0;      // Int
  bool bool_value = false;     // Bool
  std::vector<IrValue> items;  // Tuple, List items; Call arguments

  static IrValue raw(std::string s) { return {Kind::Raw, std::move(s), 0, false, {}}; }
  static IrValue text_of(std::string s) { return {Kind::Text, std::move(s), 0, false, {}}; }
  static IrValue str(std::string s) { return {Kind::Str, std::move(s), 0, false, {}}; }
  static IrValue integer(uint32_t v) { return {Kind::Int, {}, v, false, {}}; }
  static IrValue boolean(bool v) { return {Kind::Bool, {}, 0, v, {}}; }
  static IrValue tuple(std::vector<IrValue> v) { return {Kind::Tuple, {}, 0, false, std::move(v)}; }
  static IrValue list(std::vector<IrValue> v) { return {Kind::List, {}, 0, false, std::move(v)}; }
  static IrValue call(std::string name, std::vector<IrValue> args) {
    return {Kind::Call, std::move(name), 0, false, std::move(args)};
  }
  bool operator==(const IrValue&) const = default;
};

// Writes values as Python source as they are produced: a container is opened, its items are
// written, then it is closed. The compiler drives it directly, so no value is ever built.
class PythonWriter {
 public:
  PythonWriter() = default;
  void text(std::string_view s) { literal(s, Literal::Text); }
  void str(std::string_view s) { literal(s, Literal::Str); }
  void raw(std::string_view s) {
    item();
    out_ += s;
  }
  void integer(uint32_t v);
  void boolean(bool v) {
    item();
    out_ += v ? std::string_view("True") : std::string_view("False");
  }
  void open_tuple() { open(Frame::Tuple, '('); }
  // In a merged list a text written right after a text joins it in one literal (a str after
  // a str likewise), the way adjacent markup becomes one value.
  void open_list(bool merged = false) { open(merged ? Frame::MergedList : Frame::List, '['); }
  void open_call(std::string_view name) {
    item();
    out_ += name;
    push(Frame::Call);
    out_ += '(';
  }
  void close();
  // One whole value.
  void value(const IrValue& v);
  // Brackets the text nests at its deepest point so far.
  uint32_t bracket_depth() const { return deepest_; }
  // The text so far; the writer is done with it.
  std::string take() &&;
  // The text so far in the pieces it was written in (each holds whole characters), for a
  // caller that copies them on without ever holding the whole text twice.
  std::vector<std::string> take_pieces() &&;

 protected:
  std::string out_;  // the piece being written

 private:
  // The text before out_, in full pieces: rather than one growing string, so a large text is
  // not copied (and held twice) each time it grows.
  std::vector<std::string> pieces_;
  void next_piece() {
    constexpr size_t kPiece = size_t{1} << 20;
    if (out_.size() < kPiece) return;
    pieces_.push_back(std::move(out_));
    out_ = std::string();
    out_.reserve(kPiece + kPiece / 4);
  }

  enum class Literal : uint8_t { None, Text, Str };
  struct Frame {
    enum Kind : uint8_t { Top, Tuple, List, MergedList, Call };
    Kind kind = Top;
    bool any = false;                // an item has been written
    Literal open = Literal::None;    // the last item is a literal not yet closed (merged lists)
  };
  std::vector<Frame> frames_ = {Frame{}};
  uint32_t deepest_ = 0;

  void literal(std::string_view s, Literal kind);
  // Closes the literal left open, if any.
  void end_literal(Frame& f) {
    if (f.open == Literal::None) return;
    out_ += f.open == Literal::Text ? std::string_view("\"\"\"") : std::string_view("\"");
    f.open = Literal::None;
  }
  // Starts an item: the separator after the one before.
  void item() {
    next_piece();
    Frame& f = frames_.back();
    end_literal(f);
    if (f.any) out_ += ", ";
    f.any = true;
  }
  void push(Frame::Kind kind) {
    frames_.push_back(Frame{kind, false, Literal::None});
    deepest_ = std::max(deepest_, static_cast<uint32_t>(frames_.size() - 1));
  }
  void open(Frame::Kind kind, char bracket) {
    item();
    push(kind);
    out_ += bracket;
  }
};

// Python backend: "def generate_template():\n    body = [...]\n    return body\n".
std::string python_generate_code(const std::vector<IrValue>& ir);

// The whole generated function, its body list written as values come.
class PythonCodeWriter : public PythonWriter {
 public:
  // `merged`: the body list joins adjacent texts (the compiler writes its output this way).
  explicit PythonCodeWriter(bool merged = false);
  void add(const IrValue& v) { value(v); }
  std::string finish() &&;
  std::vector<std::string> finish_pieces() &&;

 private:
  // Closes the body list and writes the function's return.
  void end_function();
};

// Brackets the Python text of `ir` nests at its deepest point (the list itself counts).
uint32_t python_bracket_depth(const std::vector<IrValue>& ir);

// CPython's tokenizer refuses source nesting brackets deeper than this.
inline constexpr uint32_t kPythonMaxBracketDepth = 200;

}  // namespace nuvra::template_parser
