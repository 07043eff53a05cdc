// Fuzz target for the strict JSON reader: no input may crash, every refusal is positioned
// inside the input, every accepted text round-trips (read, write, read gives the same value
// and writing again the same bytes), and the typed readers (records in both modes, enums,
// integers, maps, lists, optionals) refuse or accept without crashing either.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/json.h"

using namespace nuvra::json;
using nuvra::Unit;

namespace {

constexpr FieldSpec FIELDS[] = {{"name", Presence::Required},       {"kind", Presence::Defaulted},
                                {"count", Presence::Defaulted},     {"tags", Presence::Defaulted},
                                {"note", Presence::OptionalTrailing}, {"children", Presence::Defaulted}};
constexpr std::string_view KINDS[] = {"short", "medium", "long"};

Status read_node(Reader& r, RecordMode mode) {
  const RecordSpec spec{"Node", FIELDS, mode};
  return read_record(r, spec, [mode](Reader& rr, uint32_t field) -> Status {
    switch (field) {
      case 0: { NUVRA_TRY(std::string s, read_string(rr)); return {}; }
      case 1: { NUVRA_TRY(uint32_t k, read_enum(rr, KINDS)); (void)k; return {}; }
      case 2: { NUVRA_TRY(uint32_t n, read_u32(rr, "usize")); (void)n; return {}; }
      case 3: return read_list(rr, [](Reader& r3) -> Status { NUVRA_TRY(std::string s, read_string(r3)); return {}; });
      case 4: {
        NUVRA_TRY(bool is_null, read_null(rr));
        if (is_null) return {};
        NUVRA_TRY(int32_t n, read_i32(rr));
        (void)n;
        return {};
      }
      default: return read_map(rr, [mode](Reader& r3, std::string&&) { return read_node(r3, mode); });
    }
  });
}

void check_error(const Error& e, size_t size) {
  if (!e.has_position || e.offset > size || e.line == 0 || e.message.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (RecordMode mode : {RecordMode::Closed, RecordMode::Open}) {
    auto typed = read_text<Unit>(text, [mode](Reader& r) -> Result<Unit> {
      NUVRA_TRY_VOID(read_node(r, mode));
      return Unit{};
    });
    if (!typed) check_error(typed.error(), size);
  }
  auto read = [](Reader& r) { return read_value(r); };
  auto first = read_text<Value>(text, read);
  if (!first) {
    check_error(first.error(), size);
    return 0;
  }
  Writer w;
  write_value(w, *first);
  auto written = finish_writing(std::move(w));
  if (!written) std::abort();
  auto second = read_text<Value>(*written, read);
  if (!second || !(*second == *first)) std::abort();
  Writer again;
  write_value(again, *second);
  if (again.out != *written) std::abort();
  return 0;
}
