// Newline detection and normalisation, the dedent of a body, character columns, and the
// {{ }} composition that puts a formatted Python expression back into the template at its
// column.
#include "template_formatter/newline.h"

#include <algorithm>
#include <vector>

#include "template_formatter/layout.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

// Returns at the first CR or LF, so only the first line ending counts: "a\rb\r\n" gives "\r",
// because the byte after that CR is "b".
std::string_view detect_newline(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return "\n";
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
  }
  return "\n";
}

// Without a CR the input view comes back and `storage` is left alone; with one, the result points
// into `storage`, which must outlive it. Example: "a\r\r\nb" becomes "a\n\nb", because the lone CR
// and the CR LF pair each give one LF.
std::string_view normalize_newlines(std::string_view text, std::string& storage) {
  if (text.find('\r') == std::string_view::npos) return text;
  storage.clear();
  storage.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      storage.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      storage.push_back(text[i]);
    }
  }
  return storage;
}

std::string normalize_newlines(std::string_view text) {
  std::string storage;
  std::string_view out = normalize_newlines(text, storage);
  // Comparing data pointers tells whether the view points into `storage`, which can be moved out,
  // or at the input, which must be copied.
  return out.data() == storage.data() ? std::move(storage) : std::string(out);
}

bool contains_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The first call anchors the sweep at its `from`. A gap that starts before that anchor, ends
// before the bytes already swept, or reaches past the text is scanned on its own. Otherwise the
// sweep reads on to `to`. Example: with a break at 4, gap [2,5) sweeps 2..4 and is true; gap [7,9)
// then sweeps 5..8 and is false, because 4 < 7.
bool line_break_between(std::string_view text, LineBreakSweep& sweep, size_t from, size_t to) {
  if (sweep.start == SIZE_MAX) sweep.start = sweep.swept = from;
  if (from < sweep.start || from > to || to < sweep.swept || to > text.size()) {
    return contains_line_break(text.substr(from, to - from));
  }
  for (; sweep.swept < to; ++sweep.swept) {
    if (is_line_break(text[sweep.swept])) sweep.last_break = sweep.swept;
  }
  return sweep.last_break && *sweep.last_break >= from;
}

// Form feed is not blank here, unlike in is_layout_space. A blank run with no line ending leaves
// `p` at its end, so the outer loop goes on past it. Example: "a  \n  b" gives start 1, last_line
// 4, end 6.
std::optional<LineRun> next_line_run(std::string_view text, uint32_t from) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || is_line_break(c); };
  const uint32_t end = static_cast<uint32_t>(text.size());
  for (uint32_t p = from; p < end;) {
    if (!is_blank(text[p])) {
      ++p;
      continue;
    }
    LineRun run{p, p, 0};
    for (; p < end && is_blank(text[p]); ++p) {
      if (is_line_break(text[p])) run.last_line = p + 1;
    }
    if (run.last_line == 0) continue;  // spaces between words
    run.end = p;
    return run;
  }
  return std::nullopt;
}

// Each CR and LF byte is copied. A space or tab segment is kept only when it lies between a CR and
// a following LF. Example: "\r  \n  " gives "\r  \n", and "\n  \r" gives "\n\r".
void append_run_line_endings(std::string_view run, std::string& out) {
  for (size_t i = 0; i < run.size();) {
    if (is_line_break(run[i])) {
      out += run[i++];
      continue;
    }
    size_t j = i;
    while (j < run.size() && !is_line_break(run[j])) ++j;
    if (i > 0 && run[i - 1] == '\r' && j < run.size() && run[j] == '\n') out.append(run.substr(i, j - i));
    i = j;
  }
}

// Examples: "x\n    " gives 2, "x\n" gives 2 (an empty run), and "x  " gives nothing.
std::optional<uint32_t> closing_line_start(std::string_view body) {
  size_t p = body.size();
  while (p > 0 && (body[p - 1] == ' ' || body[p - 1] == '\t')) --p;
  if (p == 0 || !is_line_break(body[p - 1])) return std::nullopt;
  return static_cast<uint32_t>(p);
}

std::string dedent_embedded_body(std::string_view body) {
  std::string storage;
  std::string_view text = normalize_newlines(body, storage);
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Blank here means layout blank, so lines of only spaces, tabs or form feeds are dropped at both
  // ends, including the empty last line after a final LF.
  size_t first = 0, last = lines.size();
  while (first < last && is_layout_blank(lines[first])) ++first;
  while (last > first && is_layout_blank(lines[last - 1])) --last;
  if (first == last) return {};
  size_t indent = SIZE_MAX;
  for (size_t k = first; k < last; ++k) {
    if (is_layout_blank(lines[k])) continue;
    // The indent counts bytes of spaces and tabs, so a tab and a space weigh the same.
    size_t n = lines[k].find_first_not_of(" \t");
    indent = std::min(indent, n);
  }
  if (indent == SIZE_MAX) indent = 0;
  std::string out;
  out.reserve(text.size());
  for (size_t k = first; k < last; ++k) {
    if (k > first) out += '\n';
    std::string_view line = lines[k];
    // A blank inner line shorter than the indent is kept as it is. Example: "    a", "  ", "
    // b" give "a\n  \n  b".
    out += line.size() >= indent ? line.substr(indent) : line;
  }
  return out;
}

namespace {

// Counts the bytes that are not UTF-8 continuation bytes, one per scalar value of valid text: "é"
// (two bytes) counts 1.
uint32_t count_characters(std::string_view text) {
  uint32_t n = 0;
  for (char c : text) n += utf8::is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

}  // namespace

FormatResult<uint32_t> layout_column(std::string_view source, uint32_t position) {
  if (!utf8::is_boundary(source, position)) {
    return format_error(FormatErrorKind::Invariant, "layout position is not valid UTF-8 source",
                        ByteRange{position, position});
  }
  // The line starts after the last CR or LF before `position`. Example: "ab\ncd" at position 5
  // gives column 2.
  size_t line_start = source.substr(0, position).find_last_of("\r\n");
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  return count_characters(source.substr(line_start, position - line_start));
}

FormatResult<uint32_t> expression_suffix_width(std::string_view source, uint32_t position) {
  if (!utf8::is_boundary(source, position)) {
    return format_error(FormatErrorKind::Invariant, "expression suffix is not valid UTF-8 source",
                        ByteRange{position, position});
  }
  std::string_view rest = source.substr(position);
  return count_characters(rest.substr(0, rest.find_first_of("\r\n")));
}

void append_indented_lines(std::string_view text, std::span<const uint32_t> literal_lines, std::string_view newline,
                           uint32_t indent, std::string& out) {
  std::string storage;
  std::string_view lf = normalize_newlines(text, storage);
  size_t next_literal = 0;
  size_t start = 0;
  while (true) {  // every line, empty ones and a last empty one after a final LF included
    size_t end = lf.find('\n', start);
    if (start > 0) {
      out += newline;
      while (next_literal < literal_lines.size() && literal_lines[next_literal] < start) ++next_literal;
      bool in_literal = next_literal < literal_lines.size() && literal_lines[next_literal] == start;
      if (!in_literal) out.append(indent, ' ');
    }
    // A final LF yields an empty last line that still gets the newline and the indent.
    out += lf.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string compose_expression_text(std::string_view formatted, uint32_t column, std::string_view newline,
                                    bool multi_line, std::span<const uint32_t> literal_lines) {
  if (!multi_line && !contains_line_break(formatted)) {
    std::string_view text = unicode::trim_white_space(formatted);
    // With no text left after the trim, the output is the bare "{{ }}".
    if (text.empty()) return "{{ }}";  // the empty expression, an empty tuple
    std::string out = "{{ ";
    out += text;
    out += " }}";
    return out;
  }
  std::string out = "{{";
  out += newline;
  // append_indented_lines leaves the first line unprefixed, so its indent is written here.
  // Example: "a +\nb" at column 4 with "\n" gives "{{\n      a +\n      b\n    }}".
  out.append(column + 2, ' ');
  append_indented_lines(formatted, literal_lines, newline, column + 2, out);
  out += newline;
  out.append(column, ' ');
  out += "}}";
  return out;
}

}  // namespace nuvra::template_formatter
