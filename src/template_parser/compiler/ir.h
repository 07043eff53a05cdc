// The compiler's language-neutral output: a list of IrValues (markup texts and runtime
// calls) that a backend writes as source text.
#pragma once

#include <cstdint>
#include <string>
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

// Python backend: "def generate_template():\n    body = [...]\n    return body\n".
std::string python_generate_code(const std::vector<IrValue>& ir);

// The same text written one list value at a time, as the values are compiled.
class PythonCodeWriter {
 public:
  PythonCodeWriter();
  void add(const IrValue& v);
  // Brackets the text nests at its deepest point so far (the list itself counts).
  uint32_t bracket_depth() const { return depth_; }
  std::string finish() &&;

 private:
  // The text so far: full chunks, then the one being written. Chunks rather than one
  // growing string, so a large text is not copied (and held twice) each time it grows.
  std::vector<std::string> chunks_;
  std::string out_;
  uint32_t depth_ = 1;
  bool empty_ = true;
};

// Brackets the Python text of `ir` nests at its deepest point (the list itself counts).
uint32_t python_bracket_depth(const std::vector<IrValue>& ir);

// CPython's tokenizer refuses source nesting brackets deeper than this.
inline constexpr uint32_t kPythonMaxBracketDepth = 200;
// The list as a Python list expression: "[a, b,]" or "[]".
std::string render_python_list(const std::vector<IrValue>& ir);
// Each value as Python source.
std::vector<std::string> render_python_values(const std::vector<IrValue>& values);

}  // namespace nuvra::template_parser
