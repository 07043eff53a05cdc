// Strict JSON reader with typed records, and the compact writer, for the catalog formats.
// The reader is a cursor over one UTF-8 text: callers read exactly the kinds they expect
// (records, maps, lists, texts, integers, flags, enumerations) and every refusal carries
// a fixed text and the byte position where reading stopped. The writer appends compact
// JSON to one buffer; identical values always give identical bytes, since digests hash them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/result.h"

namespace nuvra::json {

// ---------------------------------------------------------------------------------------
// Errors

// Faults of syntax have fixed texts; faults of content (wrong kind, value, field or length)
// are formatted from their parts. The texts themselves live in json_errors.cpp.
enum class ErrorCode : uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  ExpectedDoubleQuote,  // kept for the complete table; only numeric map keys would need it
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
  InvalidUtf8,      // input guard: the text is not UTF-8
  InputTooLarge,    // input guard: positions would not fit 32 bits
  InvalidType,      // "invalid type: {}, expected {}"
  InvalidValue,     // "invalid value: {}, expected {}"
  InvalidLength,    // "invalid length {}, expected {}"
  UnknownField,     // "unknown field `{}`, expected {}" / "..., there are no fields"
  UnknownVariant,   // "unknown variant `{}`, expected {}"
  MissingField,     // "missing field `{}`"
  DuplicateField,   // "duplicate field `{}`"
  WriteFailure,     // the writer refused a value (no position)
};

// Fixed text of a syntax fault (codes up to InputTooLarge).
std::string_view error_text(ErrorCode code);

// A reading or writing failure. Reading failures have a position (all but the input-size
// guard); writing failures have none. `offset` is the byte offset where the reader stopped,
// `line` is 1 + the LF bytes before it and `column` the bytes from the start of that line
// to it (bytes, not characters).
struct Error {
  ErrorCode code = ErrorCode::WriteFailure;
  std::string message;
  bool has_position = false;
  uint32_t offset = 0;
  uint32_t line = 0;
  uint32_t column = 0;

  // "{message} at line {line} column {column}", or the bare message without a position.
  std::string display() const;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = nuvra::Result<T, Error>;
using Status = nuvra::Result<void, Error>;

// ---------------------------------------------------------------------------------------
// Reader

inline constexpr uint32_t DEPTH_BUDGET = 128;

// Reading state of one text. `text` must outlive the reader; everything read is copied
// out of it, so values never point into the text.
struct Reader {
  std::string_view text;
  uint32_t pos = 0;
  uint32_t remaining_depth = DEPTH_BUDGET;
  std::string scratch;  // reused buffer for decoding strings
};

// Non-owning reference to a callable; the callback type of the typed readers below.
template <class Sig>
class FunctionRef;
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f)  // NOLINT: implicit by design, like a function pointer
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
        }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// Starts reading `text`. Refuses a text that is not UTF-8 ("invalid UTF-8", positioned just
// after the first bad byte) or too long for 32-bit offsets; neither happens with texts that
// come from Python strings.
Result<Reader> start_reading(std::string_view text);

// After the top-level value: only white space may follow, else "trailing characters".
Status finish_reading(Reader& reader);

// Reads one whole text: start_reading, `read_top`, finish_reading.
template <class T, class F>
Result<T> read_text(std::string_view text, F&& read_top) {
  auto started = start_reading(text);
  if (!started) return nuvra::unexpected(std::move(started).error());
  Reader reader = std::move(started).value();
  Result<T> value = read_top(reader);
  if (!value) return value;
  auto end = finish_reading(reader);
  if (!end) return nuvra::unexpected(std::move(end).error());
  return value;
}

// Primitive kinds. Each skips white space first and consumes exactly one value.
Result<std::string> read_string(Reader& reader);
// `expectation` names the integer in refusals: "u32" or "usize".
Result<uint32_t> read_u32(Reader& reader, std::string_view expectation);
Result<int32_t> read_i32(Reader& reader);
Result<bool> read_bool(Reader& reader);
// For optional values: consumes a null and returns true; otherwise consumes nothing and
// returns false, and the caller reads the inner kind.
Result<bool> read_null(Reader& reader);
// An enumeration from a string or from {"name":null}; returns the index into `names`.
Result<uint32_t> read_enum(Reader& reader, std::span<const std::string_view> names);
// Skips one well-formed value of any kind without recursion and without using the depth
// budget (the content of a skipped key).
Status skip_value(Reader& reader);

// A list from an array; `read_element` is called once per element.
Status read_list(Reader& reader, FunctionRef<Status(Reader&)> read_element);
// A map from an object; `read_entry` gets each decoded key and reads its value. The caller
// stores entries so that a later duplicate key replaces the earlier one.
Status read_map(Reader& reader, FunctionRef<Status(Reader&, std::string&& key)> read_entry);

// Typed records.
enum class Presence : uint8_t {
  Required,          // must be present (and has an array element)
  Optional,          // absent or null: none; needs its array element
  OptionalTrailing,  // as Optional, but its array element may be left out at the end
  Defaulted,         // absent: the caller's default; present: read as its kind
};
struct FieldSpec {
  std::string_view name;
  Presence presence = Presence::Required;
};
enum class RecordMode : uint8_t { Closed, Open };
struct RecordSpec {
  std::string_view name;  // "CompileRequest"
  std::span<const FieldSpec> fields;
  RecordMode mode = RecordMode::Closed;
};

// Reads a record from an object (fields in any order) or an array (fields in declared
// order). `read_field` is called with the field's index when its value is met; fields that
// stay absent keep whatever the caller initialised them to (none or the default).
Status read_record(Reader& reader, const RecordSpec& spec,
                   FunctionRef<Status(Reader&, uint32_t field)> read_field);

// ---------------------------------------------------------------------------------------
// Values of any kind: what the reader accepts where no record is expected. Used to check
// that every well-formed text round-trips; objects keep their keys sorted, later wins.

struct Member;
struct Value {
  enum class Kind : uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  uint64_t unsigned_value = 0;  // Unsigned: a non-negative integer
  int64_t signed_value = 0;     // Signed: a negative integer
  double float_value = 0;       // Float: a number with a fraction or exponent, or out of 64 bits
  std::string string;
  std::vector<Value> array;
  std::vector<Member> object;  // ascending key bytes, unique keys

  bool operator==(const Value& other) const;
};
struct Member {
  std::string key;
  Value value;
  bool operator==(const Member&) const = default;
};

Result<Value> read_value(Reader& reader);

// ---------------------------------------------------------------------------------------
// Writer

// Where a writer hands its bytes piece by piece (a digest, say), so that a long text is
// never held whole. `take` gets each piece in order.
struct Sink {
  void (*take)(void* context, std::string_view bytes) = nullptr;
  void* context = nullptr;
};

// Compact JSON into one growing buffer. Writing cannot fail for well-formed values; the
// writer still refuses what would make invalid JSON (a text that is not UTF-8, a
// non-finite number, nesting past the writer's limit) by recording the first failure,
// which `finish_writing` reports instead of the bytes. With a sink, `drain` moves what
// `out` holds into it; the caller hands over the rest when done.
struct Writer {
  std::string out;
  std::string failure;  // empty while writing succeeds
  Sink sink;
  uint64_t drained = 0;  // bytes handed to the sink, so the whole text's size is known
  bool has_failed() const { return !failure.empty(); }
};

// With a sink: once `out` holds DRAIN_BYTES or more, hands it to the sink and empties it.
// Writers of long lists call it between elements, and write_string within a long text;
// without a sink it does nothing.
inline constexpr size_t DRAIN_BYTES = size_t{1} << 16;
void drain(Writer& writer);

void write_null(Writer& writer);
void write_bool(Writer& writer, bool value);
void write_u64(Writer& writer, uint64_t value);
void write_i64(Writer& writer, int64_t value);
void write_f64(Writer& writer, double value);
// Escapes only the quote, the backslash and U+0000..U+001F (short forms \b \t \n \f \r,
// else \u00xx in lower case); everything else, "/" and non-ASCII included, goes out raw.
void write_string(Writer& writer, std::string_view text);
void begin_object(Writer& writer);
void end_object(Writer& writer);
void begin_array(Writer& writer);
void end_array(Writer& writer);
// Writes "," unless `is_first`, then the key and ":"; clears `is_first`.
void write_key(Writer& writer, bool& is_first, std::string_view key);
// Writes "," between array elements; clears `is_first`.
void write_separator(Writer& writer, bool& is_first);
void write_value(Writer& writer, const Value& value);

// The first failure, or "JSON output too large" once the whole text (drained bytes
// included) has reached 4 GiB, or success.
Status writer_status(const Writer& writer);
// "JSON output too large" when a text of `bytes` would reach 4 GiB, or success.
Status output_size_status(uint64_t bytes);
// The written bytes, or the first failure.
Result<std::string> finish_writing(Writer&& writer);

// Shortest text that reads back as the same double, always with a decimal point or an
// exponent: 1.0, 2.5, 0.001, 1e100, 1.5e-7, -0.0. Positional for magnitudes from 1e-5 up
// to below 1e16, exponent form outside.
std::string format_double(double value);

}  // namespace nuvra::json
