// Docstrings: the first line trimmed, later lines re-indented relative to the statement
// (their least indentation removed, the printer supplies the block indentation), blank
// lines emptied, trailing white space dropped, and a space before the closing quotes
// wherever the text would run into them. Words are never wrapped or joined.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/string/normalize.h"

namespace nuvra::fexo_python {

// The leading white space of a line: its width in columns (tab stops every 8 columns) and
// its length in bytes, with the counts the tab-indentation rules compare.
struct LineIndent {
  enum class Kind : uint8_t { Spaces = 0, Tabs = 1, TabsSpaces = 2, SpacesTabs = 3, Mixed = 4 };
  Kind kind = Kind::Spaces;
  uint32_t spaces = 0;  // Spaces, TabsSpaces, SpacesTabs
  uint32_t tabs = 0;    // Tabs, TabsSpaces, SpacesTabs
  uint32_t width = 0;
  uint32_t length = 0;
  bool operator==(const LineIndent&) const = default;
};

LineIndent measure_line_indent(std::string_view text);

// One line handed to the line writer: a view of the body (or of an owned rewrite), the
// source offset of its first byte, and whether the closing quotes follow it.
struct DocstringOutputLine {
  std::string_view text;
  uint32_t offset = 0;
  bool last = false;
};

// What lives for one docstring's lines.
struct DocstringLinePrinter {
  LineIndent common_indent;
  bool source_unchanged = true;
  Quote quote = Quote::Double;
  fexo_formatter::Formatter* formatter = nullptr;
  // Set when a reformatted code example ran to the end of the docstring: the text its last
  // written line ends with (empty when it wrote none). The closing quotes are checked
  // against this, not against the source body, which may have ended differently.
  std::optional<std::string> rewritten_end;
};

fexo_formatter::FormatResult write_docstring_line(DocstringLinePrinter& state, const DocstringOutputLine& line);

// Writes the whole literal: prefix, quotes, laid-out body, quotes.
fexo_formatter::FormatResult layout_docstring(const NormalizedString& string, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
