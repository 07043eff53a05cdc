// Code examples inside docstrings: doctests (">>> " and "... " prompts), literal blocks
// (a paragraph ending in "::", or a code-block/sourcecode directive naming Python) and
// fenced blocks (three or more backticks or tildes). The collector sees the docstring's
// lines in order, holds the lines of the open example and, when it ends, formats its code
// with a nested formatting run and writes the result back in the example's own form. An
// example that does not parse, print, or survive inside the docstring's quotes is written
// back as it was.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/string/docstring.h"

namespace nuvra::fexo_python {

// A line of a docstring after its first: a view of the body, the source offset of its
// first byte, and the line after it (absent on the last line).
struct DocstringLine {
  std::string_view text;
  uint32_t offset = 0;
  std::optional<std::string_view> next;
  bool is_last() const { return !next.has_value(); }
};

struct CodeExampleLine {
  DocstringLine line;
  std::string_view code;  // a slice of line.text; literal blocks fill it when formatting
};

struct CodeExample {
  enum class Kind : uint8_t { Doctest = 0, LiteralBlock = 1, FencedBlock = 2 };
  Kind kind = Kind::Doctest;
  std::vector<CodeExampleLine> lines;
  std::string_view prompt_indent;        // Doctest: the white space before ">>> "
  LineIndent opener_indent;              // LiteralBlock
  std::optional<LineIndent> min_indent;  // LiteralBlock: unset until the first code line
  bool directive = false;                // LiteralBlock opened by a directive
  LineIndent fence_indent;               // FencedBlock
  char fence_char = '`';                 // FencedBlock
  uint32_t fence_length = 0;             // FencedBlock
};

// The collector's queue entries. A line held by the open example needs no entry.
struct LineAction {
  enum class Kind : uint8_t { Write = 0, Format = 1, Restore = 2 };
  Kind kind = Kind::Write;
  DocstringLine line;   // Write
  CodeExample example;  // Format; Restore writes its lines unchanged
};

struct CodeExampleCollector {
  std::optional<CodeExample> open;
  std::deque<LineAction> queue;
};

// Takes the next line of the docstring, updates the open example and writes whatever is
// ready. The first error of a write, or a LayoutError of an example's formatting run, is
// returned at once.
fexo_formatter::FormatResult collect_docstring_line(DocstringLinePrinter& state, CodeExampleCollector& collector,
                                          const DocstringLine& line);

// After the last line: formats an example still open and writes everything queued.
fexo_formatter::FormatResult finish_docstring_examples(DocstringLinePrinter& state, CodeExampleCollector& collector);

// line without up to `width` columns of leading white space (tab stops every 8 columns); a
// tab crossing the width goes whole. A view into line.
std::string_view strip_indent_columns(std::string_view line, uint32_t width);

// The width an example's code is formatted at (at least 1).
uint16_t example_line_width(const CodeExample& example, const PythonFormatOptions& options, uint16_t indent_level,
                            const LineIndent& common_indent);

}  // namespace nuvra::fexo_python
