// Content formatted once and written any number of times: layouts that try several
// variants (flat, split in its own brackets, in added parentheses) put the same piece in
// each without formatting it again. The first use fills the cell on the
// run's state, so group ids stay unique across the run; later uses share the result.
#pragma once

#include <optional>
#include <variant>

#include "fexo_formatter/buffer.h"
#include "fexo_python_formatter/expression/expression.h"
#include "python_parser/ast.h"

namespace nuvra::fexo_python {

// The content is borrowed: it must outlive the cell.
class MemoizedContent {
 public:
  explicit MemoizedContent(fexo_formatter::FormatFn content) : content_(content) {}
  MemoizedContent(const MemoizedContent&) = delete;
  MemoizedContent& operator=(const MemoizedContent&) = delete;

  // The interned output (nothing, one element, or one SharedElements element) or the
  // failure, formatting on first use. A use that starts while the first one is still
  // formatting is an internal failure ("reentrant init").
  using Cell = Result<std::optional<fexo_formatter::FormatElement>, fexo_formatter::LayoutError>;
  const Cell& get(fexo_formatter::Formatter& f);
  // Writes a copy of the stored element (a shared list is referenced, not copied), or
  // returns the stored failure.
  fexo_formatter::FormatResult operator()(fexo_formatter::Formatter& f);
  // Whether the filled output forces a line break (nothing, or a failure, does not).
  bool will_break(fexo_formatter::Formatter& f);

 private:
  fexo_formatter::FormatFn content_;
  std::optional<Cell> cell_;
  bool filling_ = false;
};

// One expression in a fixed parentheses mode.
class MemoizedExpression {
 public:
  MemoizedExpression(const python_parser::Expr* expr, Parentheses mode) : writer_{expr, mode}, cell_(writer_) {}
  MemoizedExpression(const MemoizedExpression&) = delete;
  MemoizedExpression& operator=(const MemoizedExpression&) = delete;

  using Cell = MemoizedContent::Cell;
  const Cell& get(fexo_formatter::Formatter& f) { return cell_.get(f); }
  fexo_formatter::FormatResult operator()(fexo_formatter::Formatter& f) { return cell_(f); }
  bool will_break(fexo_formatter::Formatter& f) { return cell_.will_break(f); }

 private:
  struct Writer {
    const python_parser::Expr* expr;
    Parentheses mode;
    fexo_formatter::FormatResult operator()(fexo_formatter::Formatter& f) const { return format_expression(expr, mode, f); }
  };
  Writer writer_;  // before cell_, which refers to it
  MemoizedContent cell_;
};

// A dict item's range: from its key (the value for "**value") to the end of its value.
ByteRange dict_item_range(const python_parser::DictItem& item);

}  // namespace nuvra::fexo_python
