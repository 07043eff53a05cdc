// Memo cell of an expression's formatting.
#include "fexo_python_formatter/memoized.h"

#include "fexo_formatter/builders.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {

// Returns a filled cell at once; otherwise formats the content once through intern_formatted. The
// filling_ flag catches a use that starts during formatting, and the Reset guard clears it on
// every exit from this call.
const MemoizedContent::Cell& MemoizedContent::get(fexo_formatter::Formatter& f) {
  if (cell_) return *cell_;
  if (filling_) internal_failure("reentrant init");
  filling_ = true;
  struct Reset {
    bool* flag;
    ~Reset() { *flag = false; }
  } reset{&filling_};
  Cell outcome = fexo_formatter::intern_formatted(f, content_);
  // Checks again after formatting, so a cell filled during it is never overwritten.
  if (cell_) internal_failure("reentrant init");
  cell_.emplace(std::move(outcome));
  return *cell_;
}

fexo_formatter::FormatResult MemoizedContent::operator()(fexo_formatter::Formatter& f) {
  const Cell& cell = get(f);
  if (!cell.ok()) return unexpected(cell.error());
  // Empty output writes nothing and succeeds.
  if (!cell.value()) return {};
  return f.write_element(*cell.value());
}

bool MemoizedContent::will_break(fexo_formatter::Formatter& f) {
  const Cell& cell = get(f);
  if (!cell.ok() || !cell.value()) return false;
  return fexo_formatter::element_will_break(std::span<const fexo_formatter::FormatElement>(&*cell.value(), 1));
}

ByteRange dict_item_range(const python_parser::DictItem& item) {
  // A "**value" item has no key and takes the value's range.
  if (item.key == nullptr) return item.value->range;
  ensure(item.key->range.start <= item.value->range.end, "assertion failed: start.raw <= end.raw");
  return ByteRange{item.key->range.start, item.value->range.end};
}

}  // namespace nuvra::fexo_python
