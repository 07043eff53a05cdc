// The bundle's tables: owned resources, message and term lookup, registered functions, and
// the descriptions of formatting errors (texts in the X-macro table of bundle.h).
#include <algorithm>

#include "fluent/bundle.h"

namespace nuvra::fluent {

// Owns a registered function's state. The destructor runs drop once, and moves clear the source's
// drop, so a moved-from entry frees nothing.
struct Bundle::OwnedFunction {
  std::string name;
  Function function;

  OwnedFunction(std::string n, Function f) : name(std::move(n)), function(f) {}
  OwnedFunction(OwnedFunction&& other) noexcept : name(std::move(other.name)), function(other.function) {
    other.function.drop = nullptr;
  }
  // Assigning over a live entry first frees its own state. release also clears drop, so a second
  // release does nothing.
  OwnedFunction& operator=(OwnedFunction&& other) noexcept {
    if (this != &other) {
      release();
      name = std::move(other.name);
      function = other.function;
      other.function.drop = nullptr;
    }
    return *this;
  }
  ~OwnedFunction() { release(); }
  void release() {
    if (function.drop) function.drop(function.state);
    function.drop = nullptr;
  }
};

Bundle::Bundle(std::string locale, BundleOptions options) : locale_(std::move(locale)), options_(options) {}
Bundle::~Bundle() = default;
Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;

bool Bundle::add_function(std::string_view name, Function function) {
  // One lower_bound search gives both the duplicate check and the insertion point that keeps
  // functions_ sorted by name.
  auto it = std::lower_bound(functions_.begin(), functions_.end(), name,
                             [](const OwnedFunction& f, std::string_view n) { return f.name < n; });
  if (it != functions_.end() && it->name == name) {
    // A refused function's state is freed here at once, so the caller must not use it afterwards.
    if (function.drop) function.drop(function.state);
    return false;
  }
  functions_.emplace(it, std::string(name), function);
  return true;
}

const Function* Bundle::find_function(std::string_view name) const {
  auto it = std::lower_bound(functions_.begin(), functions_.end(), name,
                             [](const OwnedFunction& f, std::string_view n) { return f.name < n; });
  if (it == functions_.end() || it->name != name) return nullptr;
  // The pointer points into functions_, so a later add_function that inserts may move it.
  return &it->function;
}

namespace {

using EntryTable = std::vector<std::pair<std::string_view, const Entry*>>;

// Adds the rows appended after `old_size` (in entry order) to the sorted table; of equal
// identifiers the first (an earlier resource's, else the earlier entry's) stays, and the
// later ones are returned.
std::vector<const Entry*> merge_entries(EntryTable& table, size_t old_size) {
  // Both steps are stable: new rows keep entry order among themselves, and inplace_merge puts old
  // rows before new ones with an equal identifier.
  auto by_id = [](const EntryTable::value_type& a, const EntryTable::value_type& b) { return a.first < b.first; };
  const auto middle = table.begin() + static_cast<std::ptrdiff_t>(old_size);
  std::stable_sort(middle, table.end(), by_id);
  std::inplace_merge(table.begin(), middle, table.end(), by_id);
  std::vector<const Entry*> repeated;
  size_t kept = 0;
  // Compacts runs of equal identifiers, keeping the first. Example: old [a, c] and new [c, b, b']
  // sort to [b, b', c] and merge to [a, b, b', c(old), c(new)]; [a, b, c(old)] is kept and [b',
  // c(new)] returned.
  for (size_t i = 0; i < table.size(); ++i) {
    if (kept > 0 && table[kept - 1].first == table[i].first) {
      repeated.push_back(table[i].second);
    } else {
      table[kept++] = table[i];
    }
  }
  table.resize(kept);
  table.shrink_to_fit();
  return repeated;
}

// Binary search; merge_entries keeps the table sorted and free of repeated identifiers.
const Entry* find_entry(const EntryTable& table, std::string_view id) {
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const EntryTable::value_type& row, std::string_view key) { return row.first < key; });
  return it != table.end() && it->first == id ? it->second : nullptr;
}

}  // namespace

std::vector<FormatError> Bundle::add_resource(OwnedResource resource) {
  // The entries vector is never touched again, so pointers into it stay valid when the
  // OwnedResource moves into resources_.
  const size_t old_messages = messages_.size();
  const size_t old_terms = terms_.size();
  // Rows point into the resource's own entries; entries of other kinds are not indexed.
  for (const Entry& entry : resource.resource.entries) {
    if (entry.kind == EntryKind::Message) messages_.emplace_back(entry.id.name.text, &entry);
    if (entry.kind == EntryKind::Term) terms_.emplace_back(entry.id.name.text, &entry);
  }
  std::vector<const Entry*> repeated = merge_entries(messages_, old_messages);
  std::vector<const Entry*> repeated_terms = merge_entries(terms_, old_terms);
  // Errors in entry order: every repeated entry belongs to this resource, whose entries lie
  // in order in one array.
  repeated.insert(repeated.end(), repeated_terms.begin(), repeated_terms.end());
  std::sort(repeated.begin(), repeated.end(), std::less<const Entry*>());
  std::vector<FormatError> errors;
  for (const Entry* entry : repeated)
    errors.push_back({entry->kind == EntryKind::Message ? FormatErrorKind::DuplicateMessage
                                                        : FormatErrorKind::DuplicateTerm,
                      std::string(entry->id.name.text)});
  resources_.push_back(std::move(resource));
  return errors;
}

const Entry* Bundle::find_message(std::string_view id) const { return find_entry(messages_, id); }

const Entry* Bundle::find_term(std::string_view id) const { return find_entry(terms_, id); }

const Pattern* find_attribute(const Entry& entry, std::string_view name) {
  // Attributes are searched linearly; the first with that name wins.
  for (const Attribute& attribute : entry.attributes)
    if (attribute.id.name.text == name) return &attribute.value;
  return nullptr;
}

OwnedResource parse_owned(std::string source) {
  OwnedResource owned;
  // The text moves to the heap before parsing, so the parser's slices keep pointing at it when the
  // OwnedResource moves.
  owned.source = std::make_unique<const std::string>(std::move(source));
  owned.resource = parse(*owned.source);
  return owned;
}

OwnedResource parse_borrowed(std::string_view source) {
  OwnedResource owned;
  // source stays null; the slices point into the caller's text.
  owned.resource = parse(source);
  return owned;
}

namespace {

constexpr std::string_view FORMAT_ERROR_TEXTS[] = {
#define NUVRA_FLUENT_FORMAT_ERROR_TEXT(name, text) text,
    NUVRA_FLUENT_FORMAT_ERRORS(NUVRA_FLUENT_FORMAT_ERROR_TEXT)
#undef NUVRA_FLUENT_FORMAT_ERROR_TEXT
};

}  // namespace

std::string describe(const FormatError& error) {
  // The table follows the X-macro order, as FormatErrorKind does, so the enum value indexes it.
  std::string_view text = FORMAT_ERROR_TEXTS[static_cast<size_t>(error.kind)];
  // Only the first "{}" is filled: UnknownVariable with detail "name" gives "Unknown variable:
  // $name". Texts without a hole ignore detail.
  size_t hole = text.find("{}");
  if (hole == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, hole));
  out += error.detail;
  out += text.substr(hole + 2);
  return out;
}

std::string describe_all(const std::vector<FormatError>& errors) {
  // An empty list gives "[]".
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i) out += ", ";
    out += describe(errors[i]);
  }
  out += "]";
  return out;
}

void sort_arguments(std::vector<NamedValue>& args) {
  // Stable, then keep the last of each run of equal names.
  std::stable_sort(args.begin(), args.end(), [](const NamedValue& a, const NamedValue& b) { return a.name < b.name; });
  size_t out = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    // An element followed by one of the same name is skipped, so the last of each run survives:
    // [b=1, a=2, b=3] sorts stably to [a=2, b=1, b=3] and keeps [a=2, b=3].
    if (i + 1 < args.size() && args[i + 1].name == args[i].name) continue;
    if (out != i) args[out] = std::move(args[i]);
    ++out;
  }
  args.resize(out);
}

}  // namespace nuvra::fluent
