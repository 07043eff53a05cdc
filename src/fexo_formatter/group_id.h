// Group identifiers of one formatting run, handed out 1, 2, 3, ... by the run's counter.
// Later elements refer to an earlier group by id to ask how the printer laid it out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace nuvra::fexo_formatter {

// Non-zero within a run. Where an element holds an optional id, value 0 means "absent":
// the mode of the enclosing frame is meant instead.
struct GroupId {
  uint32_t value = 0;
  bool is_present() const { return value != 0; }
  bool operator==(const GroupId&) const = default;
};

// Builder-only tag for `Labelled` content; the printer ignores it.
struct LabelId {
  uint32_t value = 0;
  bool operator==(const LabelId&) const = default;
};

// The counter starts at 1. It is atomic only so the state may be shared by reference
// without a lock; a run itself is single-threaded.
class GroupIdCounter {
 public:
  // Returns the next id. Wrapping past 4,294,967,295 ids is an internal failure
  // ("Group ID counter overflowed").
  GroupId next();

 private:
  std::atomic<uint32_t> next_{1};
};

// Appends "#" and the decimal number, the form every message uses.
void write_group_id(std::string& out, GroupId id);

}  // namespace nuvra::fexo_formatter
