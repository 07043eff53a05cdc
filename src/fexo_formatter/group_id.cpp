// Group id allocation and display.
#include "fexo_formatter/group_id.h"

#include "util/internal_error.h"

namespace nuvra::fexo_formatter {

GroupId GroupIdCounter::next() {
  uint32_t id = next_.fetch_add(1, std::memory_order_relaxed);
  // 0 is the value after wrapping: every id of the run has been used.
  if (id == 0) internal_failure("Group ID counter overflowed");
  return GroupId{id};
}

void write_group_id(std::string& out, GroupId id) {
  out += '#';
  out += std::to_string(id.value);
}

}  // namespace nuvra::fexo_formatter
