// Docstring code examples: see docstring_code.h. The collector is a small state machine
// over the open example; every decision appends to a first-in first-out queue of writes,
// formats and restores, which is run after each line so that lines come out in order.
#include "fexo_python_formatter/string/docstring_code.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/run.h"
#include "python_parser/python_parser.h"
#include "util/internal_error.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatResult;
using Kind = CodeExample::Kind;

constexpr uint32_t TAB_STOP = 8;

// ---- Recognition patterns, compiled once per process -------------------------------------

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

CodePtr compile_pattern(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  ensure(code != nullptr, "docstring example pattern does not compile");
  return CodePtr(code);
}

// A code-block or sourcecode directive naming Python, with nothing after the name.
const pcre2_code* directive_pattern() {
  static const CodePtr pattern =
      compile_pattern(R"((?m)^\s*\.\. \s*(?i:code-block|sourcecode)::\s*(?i:python|py|python3|py3)$)");
  return pattern.get();
}

// An opening fence: the fence alone, or with a Python language name after it.
const pcre2_code* fence_pattern() {
  static const CodePtr pattern = compile_pattern(R"((?xm)
    ^
    (?:
      # Backticks: the rest of the line may hold no backtick.
      (?<ticks>`{3,})
      (?:\s*(?<ticklang>(?i:python|py|python3|py3))[^`]*)?
    |
      # Tildes: anything may follow the language name.
      (?<tilds>~~~+)(?:\s*(?<tildlang>(?i:python|py|python3|py3))\p{Any}*)?
    )
    $
  )");
  return pattern.get();
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// The ovector pair of the named group after a match of text, or nothing when the text
// does not match or the group did not take part.
struct GroupSpan {
  bool matched = false;
  std::optional<std::pair<size_t, size_t>> group;
};

GroupSpan match_pattern(const pcre2_code* code, std::string_view text, const char* group_name) {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
  ensure(data != nullptr, "out of memory matching a docstring example pattern");
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
  if (rc < 0) return {};
  GroupSpan out{true, std::nullopt};
  if (group_name == nullptr) return out;
  int number = pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(group_name));
  ensure(number > 0, "docstring example pattern lacks a group");
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  if (static_cast<uint32_t>(number) < pcre2_get_ovector_count(data.get()) && ovector[2 * number] != PCRE2_UNSET) {
    out.group = std::pair<size_t, size_t>{ovector[2 * number], ovector[2 * number + 1]};
  }
  return out;
}

// ---- Line shapes ---------------------------------------------------------------------------

bool is_python_white_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// The leading run of spaces, tabs and form feeds.
std::string_view indentation_of(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_python_white_space(line[i])) ++i;
  return line.substr(0, i);
}

bool is_blank(std::string_view line) { return indentation_of(line).size() == line.size(); }

bool begins_fence(std::string_view rest) {
  return rest.size() >= 3 && (rest.starts_with("```") || rest.starts_with("~~~"));
}

void queue_write(CodeExampleCollector& c, const DocstringLine& line) {
  c.queue.push_back(LineAction{LineAction::Kind::Write, line, {}});
}

void queue_example(CodeExampleCollector& c, LineAction::Kind kind, CodeExample example) {
  c.queue.push_back(LineAction{kind, {}, std::move(example)});
}

// Queues the open example's format action and closes it.
void queue_format(CodeExampleCollector& c) {
  queue_example(c, LineAction::Kind::Format, std::move(*c.open));
  c.open.reset();
}

// Queues the open example's lines unchanged and closes it.
void queue_restore(CodeExampleCollector& c) {
  queue_example(c, LineAction::Kind::Restore, std::move(*c.open));
  c.open.reset();
}

// The block's trailing blank lines stay behind its code, written as they are.
void push_literal_block_format(CodeExampleCollector& c) {
  CodeExample& block = *c.open;
  size_t keep = block.lines.size();
  while (keep > 0 && is_blank(block.lines[keep - 1].line.text)) --keep;
  std::vector<CodeExampleLine> trailing(block.lines.begin() + static_cast<std::ptrdiff_t>(keep), block.lines.end());
  block.lines.resize(keep);
  queue_format(c);
  for (const CodeExampleLine& l : trailing) queue_write(c, l.line);
}

// ---- Collector transitions -----------------------------------------------------------------

// No example is open: the line may open one.
void start_example(CodeExampleCollector& c, const DocstringLine& line) {
  const std::string_view unicode_rest = unicode::trim_start_white_space(line.text);
  if (unicode_rest.starts_with(">>> ")) {
    CodeExample doctest;
    doctest.kind = Kind::Doctest;
    doctest.prompt_indent = line.text.substr(0, line.text.size() - unicode_rest.size());
    doctest.lines.push_back({line, unicode_rest.substr(4)});
    c.open = std::move(doctest);
    return;
  }
  const std::string_view indentation = indentation_of(line.text);
  const std::string_view rest = line.text.substr(indentation.size());
  if (rest.size() >= 3 && rest.starts_with(".. ")) {
    if (match_pattern(directive_pattern(), line.text, nullptr).matched) {
      CodeExample block;
      block.kind = Kind::LiteralBlock;
      block.directive = true;
      block.opener_indent = measure_line_indent(line.text);
      c.open = std::move(block);
      queue_write(c, line);
      return;
    }
  } else if (unicode::trim_end_white_space(rest).ends_with("::")) {
    CodeExample block;
    block.kind = Kind::LiteralBlock;
    block.opener_indent = measure_line_indent(indentation);
    c.open = std::move(block);
    queue_write(c, line);
    return;
  }
  if (begins_fence(rest)) {
    GroupSpan ticks = match_pattern(fence_pattern(), rest, "ticks");
    if (ticks.matched) {
      CodeExample block;
      block.kind = Kind::FencedBlock;
      block.fence_indent = measure_line_indent(indentation);
      std::pair<size_t, size_t> run;
      if (ticks.group) {
        block.fence_char = '`';
        run = *ticks.group;
      } else {
        GroupSpan tildes = match_pattern(fence_pattern(), rest, "tilds");
        ensure(tildes.group.has_value(), "fence matched without a fence group");
        block.fence_char = '~';
        run = *tildes.group;
      }
      // Both groups hold only ASCII fence characters: bytes are characters.
      block.fence_length = static_cast<uint32_t>(run.second - run.first);
      c.open = std::move(block);
      queue_write(c, line);
      return;
    }
  }
  queue_write(c, line);
}

void add_to_doctest(CodeExampleCollector& c, const DocstringLine& line) {
  CodeExample& doctest = *c.open;
  const size_t dots = line.text.find("...");
  if (dots != std::string_view::npos && line.text.substr(0, dots) == doctest.prompt_indent) {
    const std::string_view after = line.text.substr(dots + 3);
    if (after.empty() || after.front() == ' ') {
      doctest.lines.push_back({line, after.empty() ? after : after.substr(1)});
      return;
    }
  }
  queue_format(c);
  start_example(c, line);
}

void add_to_literal_block(CodeExampleCollector& c, const DocstringLine& line) {
  CodeExample& block = *c.open;
  const std::string_view indentation = indentation_of(line.text);
  if (!block.min_indent) {
    if (is_blank(line.text)) return queue_write(c, line);
    const std::string_view rest = line.text.substr(indentation.size());
    // Directive options (":linenos:") come before the code and are not code.
    if (block.directive && unicode::trim_start_white_space(rest).starts_with(":")) return queue_write(c, line);
    const LineIndent indent = measure_line_indent(indentation);
    if (indent.width <= block.opener_indent.width) {
      c.open.reset();  // nothing was collected: nothing to restore
      return start_example(c, line);
    }
    block.min_indent = indent;
    block.lines.push_back({line, {}});
    return;
  }
  if (is_blank(line.text)) {
    const bool ends = line.is_last() || (!is_blank(*line.next) &&
                                         measure_line_indent(indentation_of(*line.next)).width <=
                                             block.opener_indent.width);
    if (!ends) {
      block.lines.push_back({line, {}});
      return;
    }
    push_literal_block_format(c);
    return start_example(c, line);
  }
  const LineIndent indent = measure_line_indent(indentation);
  if (indent.width <= block.opener_indent.width) {
    // A literal block ends with a blank line; without one this was no literal block.
    queue_restore(c);
    return start_example(c, line);
  }
  if (indent.width < block.min_indent->width) block.min_indent = indent;
  block.lines.push_back({line, {}});
}

void add_to_fenced_block(CodeExampleCollector& c, const DocstringLine& line) {
  CodeExample& block = *c.open;
  const std::string_view rest = line.text.substr(indentation_of(line.text).size());
  if (begins_fence(rest)) {
    const size_t run = std::min(rest.find_first_not_of(block.fence_char), rest.size());
    if (run >= block.fence_length && is_blank(rest.substr(run))) {
      queue_format(c);
      return queue_write(c, line);
    }
  }
  if (!is_blank(line.text) && measure_line_indent(line.text).width < block.fence_indent.width) {
    queue_restore(c);
    return queue_write(c, line);
  }
  block.lines.push_back({line, strip_indent_columns(line.text, block.fence_indent.width)});
}

// ---- Formatting an example -----------------------------------------------------------------

uint16_t saturate(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, UINT16_MAX)); }

// Where the example's code starts, for its width.
LineIndent example_indent(const CodeExample& example) {
  switch (example.kind) {
    case Kind::Doctest: return measure_line_indent(example.prompt_indent);
    case Kind::LiteralBlock: return example.min_indent ? *example.min_indent : example.opener_indent;
    case Kind::FencedBlock: return example.fence_indent;
  }
  return example.fence_indent;
}

// The example's lines formatted (owned), or nothing when it stays as it was.
struct FormattedExample {
  std::vector<std::string> lines;
};

// The code formatted by a nested run and printed; nothing when it does not parse, does not
// print, or the run keeps it as it stands.
Result<std::optional<std::string>, fexo_formatter::LayoutError> print_example(std::string_view code,
                                                                   const PythonFormatOptions& outer, uint16_t width,
                                                                   Quote quote) {
  auto parsed = python_parser::parse_python_module(code);
  if (!parsed) return std::optional<std::string>{};
  PythonFormatOptions options = outer;
  options.line_width = width;
  options.indent_kind = fexo_formatter::IndentStyle::Spaces;
  options.source_map = false;
  PythonFormatContext context = module_context(*parsed, code, options);
  context.nesting_level = NestingLevel{NestingKind::TopLevel, 1, {}};
  context.indent_level = 0;
  // Strings inside the example take the other quote, and their docstrings are left alone.
  context.docstring_quote = quote == Quote::Double ? DocstringQuote::Double : DocstringQuote::Single;
  NUVRA_TRY(FormattedDocument formatted, format_python_root(std::move(context), module_root(*parsed)));
  auto printed = print_python_root(formatted, module_root(*parsed));
  // Code the run gives back as it stands stays as it was, untouched.
  if (!printed || printed->as_written) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(printed->text)};
}

// Formats the example's code; nothing when it does not parse, does not print, or would
// break the docstring. A LayoutError of the nested run is the whole docstring's error.
Result<std::optional<FormattedExample>, fexo_formatter::LayoutError> reformat_docstring_example(CodeExample& example,
                                                                                       const DocstringLinePrinter& state) {
  const PythonFormatContext& ctx = context_of(*state.formatter);
  const uint16_t width = example_line_width(example, ctx.options, ctx.indent_level, state.common_indent);
  if (example.kind == Kind::LiteralBlock) {
    if (!example.min_indent || example.lines.empty()) return std::optional<FormattedExample>{};
    for (CodeExampleLine& l : example.lines) {
      l.code = unicode::trim_white_space(l.line.text).empty()
                   ? std::string_view{}
                   : strip_indent_columns(l.line.text, example.min_indent->width);
    }
  }
  std::string code;
  for (size_t i = 0; i < example.lines.size(); ++i) {
    if (i > 0) code += '\n';
    code += example.lines[i].code;
  }
  // Blank code formats to nothing or to one empty line, depending on its line feeds; either
  // would lose the example's lines (a bare prompt) or change them again on the next run.
  if (unicode::trim_white_space(code).empty()) return std::optional<FormattedExample>{};
  NUVRA_TRY(std::optional<std::string> printed, print_example(code, ctx.options, width, state.quote));
  if (!printed) return std::optional<FormattedExample>{};

  // The code must not end the docstring early or otherwise break it.
  const std::string_view quotes = state.quote == Quote::Double ? R"(""")" : "'''";
  std::string enclosed;
  enclosed.reserve(printed->size() + 6);
  enclosed.append(quotes).append(*printed).append(quotes);
  if (!python_parser::parse_python_module(enclosed)) return std::optional<FormattedExample>{};
  // Parsing alone is fooled by code holding the triple quote twice ('"""' >> 1 > '"""'
  // parses as two strings around an expression): the quotes must enclose one string.
  const python_parser::TokenList tokens = python_parser::tokenize(enclosed);
  if (tokens.error || tokens.tokens.empty() || tokens.tokens[0].kind != python_parser::TokenKind::String ||
      tokens.tokens[0].range.start != 0 || tokens.tokens[0].range.end != enclosed.size()) {
    return std::optional<FormattedExample>{};
  }

  FormattedExample out;
  std::string_view text = *printed;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // Code ending in comments keeps blank lines after them, as many as it had (up to two):
  // written back, they would lose one to the closing quotes on every run.
  while (!out.lines.empty() && out.lines.back().empty()) out.lines.pop_back();
  return std::optional<FormattedExample>{std::move(out)};
}

FormatResult write_line(DocstringLinePrinter& state, const DocstringLine& line) {
  return write_docstring_line(state, DocstringOutputLine{line.text, line.offset, line.is_last()});
}

FormatResult write_formatted(DocstringLinePrinter& state, const CodeExample& example, const FormattedExample& formatted) {
  state.source_unchanged = false;
  if (example.lines.empty()) return {};  // a fence closed at once: nothing to write
  const bool runs_to_end = example.lines.back().line.is_last();
  std::string prefix;
  switch (example.kind) {
    case Kind::Doctest: prefix = example.prompt_indent; break;
    case Kind::LiteralBlock: prefix.assign(example.min_indent->width, ' '); break;
    case Kind::FencedBlock: prefix.assign(example.fence_indent.width, ' '); break;
  }
  const uint32_t offset = example.lines.front().line.offset;
  std::string text;
  for (size_t i = 0; i < formatted.lines.size(); ++i) {
    text = prefix;
    if (example.kind == Kind::Doctest) text += i == 0 ? ">>> " : "... ";
    text += formatted.lines[i];
    const bool last = runs_to_end && i + 1 == formatted.lines.size();
    NUVRA_TRY_VOID(write_docstring_line(state, DocstringOutputLine{text, offset, last}));
  }
  if (runs_to_end) {
    state.rewritten_end = formatted.lines.empty() ? std::string{}
                                                  : std::string(unicode::trim_end_white_space(text));
  }
  return {};
}

FormatResult run_queue(DocstringLinePrinter& state, CodeExampleCollector& c) {
  while (!c.queue.empty()) {
    LineAction action = std::move(c.queue.front());
    c.queue.pop_front();
    switch (action.kind) {
      case LineAction::Kind::Write: NUVRA_TRY_VOID(write_line(state, action.line)); break;
      case LineAction::Kind::Restore:
        for (const CodeExampleLine& l : action.example.lines) NUVRA_TRY_VOID(write_line(state, l.line));
        break;
      case LineAction::Kind::Format: {
        NUVRA_TRY(std::optional<FormattedExample> formatted, reformat_docstring_example(action.example, state));
        if (!formatted) {
          action.kind = LineAction::Kind::Restore;
          c.queue.push_front(std::move(action));
          break;
        }
        NUVRA_TRY_VOID(write_formatted(state, action.example, *formatted));
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::string_view strip_indent_columns(std::string_view line, uint32_t width) {
  uint32_t columns = 0;
  size_t i = 0;
  while (i < line.size() && columns < width) {
    uint32_t length = 1;
    const char32_t cp = utf8::decode(line, i, &length);
    if (length == 0) length = 1;
    if (cp == '\t') {
      columns = columns / TAB_STOP * TAB_STOP + TAB_STOP;
    } else if (cp == ' ' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r') {
      columns += 1;
    } else if (unicode::is_white_space(cp)) {
      columns += length;
    } else {
      break;
    }
    i += length;
  }
  return line.substr(i);
}

uint16_t example_line_width(const CodeExample& example, const PythonFormatOptions& options, uint16_t indent_level,
                            const LineIndent& common_indent) {
  if (options.docstring_code_line_width != 0) return options.docstring_code_line_width;
  uint16_t base = saturate(uint32_t{options.indent_width} * (indent_level > 0 ? indent_level - 1u : 0u));
  if (example.kind == Kind::Doctest) base = saturate(uint32_t{base} + 4);  // the ">>> " prompt
  const uint32_t own = example_indent(example).width;
  const uint32_t extra = own > common_indent.width ? own - common_indent.width : 0;
  if (extra > UINT16_MAX) return 1;
  const uint16_t taken = saturate(uint32_t{base} + extra);
  const uint16_t width = options.line_width > taken ? uint16_t(options.line_width - taken) : 0;
  return std::max<uint16_t>(width, 1);
}

FormatResult collect_docstring_line(DocstringLinePrinter& state, CodeExampleCollector& c, const DocstringLine& line) {
  if (!c.open) {
    start_example(c, line);
  } else {
    switch (c.open->kind) {
      case Kind::Doctest: add_to_doctest(c, line); break;
      case Kind::LiteralBlock: add_to_literal_block(c, line); break;
      case Kind::FencedBlock: add_to_fenced_block(c, line); break;
    }
  }
  return run_queue(state, c);
}

FormatResult finish_docstring_examples(DocstringLinePrinter& state, CodeExampleCollector& c) {
  if (c.open) queue_format(c);
  return run_queue(state, c);
}

}  // namespace nuvra::fexo_python
