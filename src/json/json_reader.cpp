// Typed reading on top of the scanner: texts, integers with their expectation words, flags,
// optional values, enumerations, lists, maps and records in object or array form, and
// values of any kind. Arrays and objects read as values spend one unit of the depth budget.
#include <algorithm>
#include <cstring>
#include <vector>

#include "json/json_internal.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::json {

using namespace internal;

namespace {

// Between the elements of an array: true when another element follows (and the cursor
// stands on it), false at the closing bracket (not consumed).
Result<bool> has_next_element(Reader& r, bool& is_first) {
  // peek_token skips white space and leaves the cursor on the next byte. A negative result means
  // the text ended inside the list, and fail_peek then caps the position at the end of the text.
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingList));
  if (c == ']') return false;
  // The first element needs no comma. The caller owns is_first and must start each array with it
  // set to true, so that one function serves every gap between elements.
  if (is_first) {
    is_first = false;
    return true;
  }
  // After an element, any byte other than a comma or the closing bracket is refused, positioned
  // just after that byte.
  if (c != ',') return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedListCommaOrEnd));
  ++r.pos;
  c = peek_token(r);
  // For "[1,]" the comma is consumed at offset 2 and the bracket is found at offset 3, so
  // TrailingComma is reported at column 4, just after the bracket.
  if (c == ']') return nuvra::unexpected(fail_peek(r, ErrorCode::TrailingComma));
  // The bracket test comes before the end-of-text test. Text ending right after a comma is
  // therefore reported as a missing value, not as an unfinished list.
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  return true;
}

// The closing bracket of an array whose expected elements were all read.
Status end_array(Reader& r) {
  // Array-form records call this after their last field. Any further element means the array is
  // longer than the record.
  int c = peek_token(r);
  if (c == ']') {
    ++r.pos;
    return {};
  }
  // With one field, "[1,]" reports TrailingComma. With the same field, "[1,2]" reports
  // TrailingCharacters just after the "2", because the comma is consumed before looking ahead.
  if (c == ',') {
    ++r.pos;
    c = peek_token(r);
    return nuvra::unexpected(
        fail_peek(r, c == ']' ? ErrorCode::TrailingComma : ErrorCode::TrailingCharacters));
  }
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingList));
  return nuvra::unexpected(fail_peek(r, ErrorCode::TrailingCharacters));
}

// Between the members of an object: true with the decoded key in r.scratch, false at the
// closing brace (not consumed).
Result<bool> next_key(Reader& r, bool& is_first) {
  // An empty object closes here at once, because the brace test comes before any comma handling.
  int c = peek_token(r);
  if (c == '}') return false;
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingObject));
  // A comma is only accepted between members. For "{,}" the first pass takes the is_first branch,
  // leaves the comma under the cursor, and ends in KeyMustBeAString.
  if (c == ',' && !is_first) {
    ++r.pos;
    c = peek_token(r);
  } else if (is_first) {
    is_first = false;
  } else {
    return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedObjectCommaOrEnd));
  }
  // The decoded key stays in r.scratch only until the next string is decoded, so callers must copy
  // it before reading the member's value.
  if (c == '"') {
    ++r.pos;
    NUVRA_TRY_VOID(parse_string_body(r));
    return true;
  }
  // A closing brace straight after a comma, as in {"a":1,}, is a trailing comma positioned just
  // after the brace.
  if (c == '}') return nuvra::unexpected(fail_peek(r, ErrorCode::TrailingComma));
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  return nuvra::unexpected(fail_peek(r, ErrorCode::KeyMustBeAString));
}

// White space may come before the colon. End of text here is reported as an unfinished object.
Status parse_colon(Reader& r) {
  int c = peek_token(r);
  if (c == ':') {
    ++r.pos;
    return {};
  }
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingObject));
  return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedColon));
}

// For example, ("duplicate field ", "id", "") gives "duplicate field `id`".
std::string quoted_name(std::string_view prefix, std::string_view name, std::string_view suffix) {
  std::string m(prefix);
  m += '`';
  m += name;
  m += '`';
  m += suffix;
  return m;
}

// The minus sign is consumed here and parse_number is told positive=false, because parse_number
// then takes the number's text to start one byte earlier. Any other byte goes to
// peek_invalid_type, which consumes a scalar so that it can describe it.
Result<Number> read_number(Reader& r, std::string_view expectation) {
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c == '-') {
    ++r.pos;
    return parse_number(r, false);
  }
  if (c >= '0' && c <= '9') return parse_number(r, true);
  return nuvra::unexpected(peek_invalid_type(r, expectation));
}

}  // namespace

// The size test comes first, so every offset fits in uint32_t. The InputTooLarge error is built
// without make_error, so it carries no line or column.
Result<Reader> start_reading(std::string_view text) {
  Reader reader;
  reader.text = text;
  if (text.size() >= UINT32_MAX) {
    Error e;
    e.code = ErrorCode::InputTooLarge;
    e.message = std::string(error_text(ErrorCode::InputTooLarge));
    return nuvra::unexpected(std::move(e));
  }
  // Invalid UTF-8 is positioned one byte past the first bad byte, which is the same convention
  // fail_peek uses.
  if (auto bad = utf8::first_invalid(text)) {
    return nuvra::unexpected(make_error(text, static_cast<uint32_t>(*bad + 1), ErrorCode::InvalidUtf8,
                                        std::string(error_text(ErrorCode::InvalidUtf8))));
  }
  return reader;
}

// Only white space may follow the top-level value.
Status finish_reading(Reader& r) {
  if (peek_token(r) >= 0) return nuvra::unexpected(fail_peek(r, ErrorCode::TrailingCharacters));
  return {};
}

// The result is copied out of r.scratch because the next decoded string overwrites it.
Result<std::string> read_string(Reader& r) {
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c != '"') return nuvra::unexpected(peek_invalid_type(r, "a string"));
  ++r.pos;
  NUVRA_TRY_VOID(parse_string_body(r));
  return std::string(r.scratch);
}

// A Signed number is always negative, so it is refused as a value, and so is an Unsigned number
// above UINT32_MAX. For "4294967296" the text is "invalid value: integer `4294967296`, expected
// …". "-0" is read as Float and is refused as an invalid type. Both errors are positioned after
// the number.
Result<uint32_t> read_u32(Reader& r, std::string_view expectation) {
  NUVRA_TRY(Number n, read_number(r, expectation));
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u <= UINT32_MAX) return static_cast<uint32_t>(n.u);
      [[fallthrough]];
    case Number::Kind::Signed:
      return nuvra::unexpected(
          fail_here(r, ErrorCode::InvalidValue, invalid_value_message(describe(n), expectation)));
    case Number::Kind::Float:
      break;
  }
  return nuvra::unexpected(
      fail_here(r, ErrorCode::InvalidType, invalid_type_message(describe(n), expectation)));
}

// A Signed number is always negative, so only its lower bound needs a check. "-2147483649" is
// refused as an invalid value, while "2147483648" fails the Unsigned bound.
Result<int32_t> read_i32(Reader& r) {
  static constexpr std::string_view EXPECTATION = "i32";
  NUVRA_TRY(Number n, read_number(r, EXPECTATION));
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u <= INT32_MAX) return static_cast<int32_t>(n.u);
      break;
    case Number::Kind::Signed:
      if (n.i >= INT32_MIN) return static_cast<int32_t>(n.i);
      break;
    case Number::Kind::Float:
      return nuvra::unexpected(
          fail_here(r, ErrorCode::InvalidType, invalid_type_message(describe(n), EXPECTATION)));
  }
  return nuvra::unexpected(
      fail_here(r, ErrorCode::InvalidValue, invalid_value_message(describe(n), EXPECTATION)));
}

// The first letter picks the remaining letters to match. "tru" at the end of the text gives
// EofWhileParsingValue, and "trux" gives ExpectedSomeIdent.
Result<bool> read_bool(Reader& r) {
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c == 't' || c == 'f') {
    ++r.pos;
    NUVRA_TRY_VOID(parse_ident(r, c == 't' ? "rue" : "alse"));
    return c == 't';
  }
  return nuvra::unexpected(peek_invalid_type(r, "a boolean"));
}

// When the next token is not 'n', this returns false with only white space consumed, so the caller
// can go on to read the real value. A word that starts with 'n' but is not null is an error, not
// false.
Result<bool> read_null(Reader& r) {
  if (peek_token(r) != 'n') return false;
  ++r.pos;
  NUVRA_TRY_VOID(parse_ident(r, "ull"));
  return true;
}

// lookup scans the names in order and returns the index of the first match. An unknown name is
// positioned just after the string's closing quote.
Result<uint32_t> read_enum(Reader& r, std::span<const std::string_view> names) {
  auto lookup = [&](Reader& rr) -> Result<uint32_t> {
    for (uint32_t i = 0; i < names.size(); ++i)
      if (names[i] == rr.scratch) return i;
    return nuvra::unexpected(fail_here(
        rr, ErrorCode::UnknownVariant,
        quoted_name("unknown variant ", rr.scratch, ", expected " + name_list(names))));
  };
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c == '"') {
    ++r.pos;
    NUVRA_TRY_VOID(parse_string_body(r));
    return lookup(r);
  }
  // A non-string, non-object value, numbers included, is refused as ExpectedSomeValue rather than
  // as an invalid type.
  if (c != '{') return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedSomeValue));
  // {"name":null}: the variant's key, a colon, a null, then the closing brace.
  NUVRA_TRY_VOID(enter_nested(r));
  // The depth budget is checked while the brace is still under the cursor, so a
  // RecursionLimitExceeded error is positioned just after the brace.
  ++r.pos;
  c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c != '"') return nuvra::unexpected(peek_invalid_type(r, "variant identifier"));
  ++r.pos;
  NUVRA_TRY_VOID(parse_string_body(r));
  // The variant name is looked up before the colon is checked, so an unknown variant is reported
  // ahead of any later syntax fault.
  NUVRA_TRY(uint32_t index, lookup(r));
  NUVRA_TRY_VOID(parse_colon(r));
  c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c != 'n') return nuvra::unexpected(peek_invalid_type(r, "unit"));
  ++r.pos;
  NUVRA_TRY_VOID(parse_ident(r, "ull"));
  leave_nested(r);
  c = peek_token(r);
  if (c == '}') {
    ++r.pos;
    return index;
  }
  // Stops before the offending byte, unlike the other syntax faults.
  return nuvra::unexpected(
      fail_here(r, c < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::ExpectedSomeValue));
}

Status read_list(Reader& r, FunctionRef<Status(Reader&)> read_element) {
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c != '[') return nuvra::unexpected(peek_invalid_type(r, "a sequence"));
  NUVRA_TRY_VOID(enter_nested(r));
  ++r.pos;
  bool is_first = true;
  for (;;) {
    NUVRA_TRY(bool more, has_next_element(r, is_first));
    if (!more) break;
    NUVRA_TRY_VOID(read_element(r));
  }
  ++r.pos;  // ']'
  leave_nested(r);
  return {};
}

// Duplicate keys reach read_entry in document order; no deduplication is done here.
Status read_map(Reader& r, FunctionRef<Status(Reader&, std::string&&)> read_entry) {
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c != '{') return nuvra::unexpected(peek_invalid_type(r, "a map"));
  NUVRA_TRY_VOID(enter_nested(r));
  ++r.pos;
  bool is_first = true;
  for (;;) {
    NUVRA_TRY(bool more, next_key(r, is_first));
    if (!more) break;
    // The key is copied out because the value reader may decode further strings into r.scratch.
    std::string key = r.scratch;
    NUVRA_TRY_VOID(parse_colon(r));
    NUVRA_TRY_VOID(read_entry(r, std::move(key)));
  }
  ++r.pos;  // '}', where next_key stopped
  leave_nested(r);
  return {};
}

Status read_record(Reader& r, const RecordSpec& spec,
                   FunctionRef<Status(Reader&, uint32_t)> read_field) {
  const uint32_t field_count = static_cast<uint32_t>(spec.fields.size());
  // The seen set below is a 64-bit mask with one bit per field index, which is why a record can
  // have at most 64 fields.
  ensure(field_count <= 64, "JSON record with more than 64 fields");
  int c = peek_token(r);
  if (c < 0) return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
  if (c == '{') {
    NUVRA_TRY_VOID(enter_nested(r));
    ++r.pos;
    uint64_t seen = 0;
    bool is_first = true;
    for (;;) {
      NUVRA_TRY(bool more, next_key(r, is_first));
      if (!more) break;
      // Candidates are the fields of the key's length; records are small, so a scan is enough.
      uint32_t field = field_count;
      for (uint32_t i = 0; i < field_count; ++i) {
        if (spec.fields[i].name.size() == r.scratch.size() && spec.fields[i].name == r.scratch) {
          field = i;
          break;
        }
      }
      // In Open mode an unknown member's value is skipped without being checked against any field.
      // Otherwise the error is positioned just after the key's closing quote, before its colon.
      if (field == field_count) {
        if (spec.mode == RecordMode::Open) {
          NUVRA_TRY_VOID(parse_colon(r));
          NUVRA_TRY_VOID(skip_value(r));
          continue;
        }
        std::string message;
        if (field_count == 0) {
          message = quoted_name("unknown field ", r.scratch, ", there are no fields");
        } else {
          std::vector<std::string_view> names;
          names.reserve(field_count);
          for (const auto& f : spec.fields) names.push_back(f.name);
          message = quoted_name("unknown field ", r.scratch, ", expected " + name_list(names));
        }
        return nuvra::unexpected(fail_here(r, ErrorCode::UnknownField, std::move(message)));
      }
      // In {"a":1,"a":2} the second key ends at offset 10, so the duplicate is reported at column
      // 10, before its value is read.
      if (seen & (uint64_t{1} << field)) {
        return nuvra::unexpected(fail_here(r, ErrorCode::DuplicateField,
                                           quoted_name("duplicate field ", spec.fields[field].name, "")));
      }
      seen |= uint64_t{1} << field;
      NUVRA_TRY_VOID(parse_colon(r));
      NUVRA_TRY_VOID(read_field(r, field));
    }
    ++r.pos;  // '}', where next_key stopped
    leave_nested(r);
    // Missing fields are only judged after the closing brace, so the position is just after it.
    // The first field in spec order whose presence is Required and whose bit is unset is reported.
    for (uint32_t i = 0; i < field_count; ++i) {
      if (spec.fields[i].presence == Presence::Required && !(seen & (uint64_t{1} << i))) {
        return nuvra::unexpected(fail_here(r, ErrorCode::MissingField,
                                           quoted_name("missing field ", spec.fields[i].name, "")));
      }
    }
    return {};
  }
  if (c == '[') {
    NUVRA_TRY_VOID(enter_nested(r));
    ++r.pos;
    bool is_first = true;
    // Fields are filled in spec order. Once the array has ended, each later pass sees the same "]"
    // again. For "[1]" with three fields where the second is Required, i=1 fails with "invalid
    // length 1, expected struct S with 3 elements".
    for (uint32_t i = 0; i < field_count; ++i) {
      NUVRA_TRY(bool more, has_next_element(r, is_first));
      if (more) {
        NUVRA_TRY_VOID(read_field(r, i));
        continue;
      }
      Presence presence = spec.fields[i].presence;
      if (presence == Presence::Defaulted || presence == Presence::OptionalTrailing) continue;
      // The length is judged once the array is closed, so the position is after "]".
      ++r.pos;
      std::string message = "invalid length " + std::to_string(i) + ", expected struct ";
      message += spec.name;
      message += " with " + std::to_string(field_count) + (field_count == 1 ? " element" : " elements");
      return nuvra::unexpected(fail_here(r, ErrorCode::InvalidLength, std::move(message)));
    }
    // Elements beyond the last field are refused here as trailing characters, or as a trailing
    // comma.
    NUVRA_TRY_VOID(end_array(r));
    leave_nested(r);
    return {};
  }
  // For any value other than an object or an array, the expectation names the record, as in
  // "struct S".
  std::string expectation = "struct ";
  expectation += spec.name;
  return nuvra::unexpected(peek_invalid_type(r, expectation));
}

// ---------------------------------------------------------------------------------------
// Values of any kind

bool Value::operator==(const Value& other) const {
  // Kinds must match, so an Unsigned 1 and a Float 1.0 are unequal.
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Null: return true;
    case Kind::Bool: return boolean == other.boolean;
    case Kind::Unsigned: return unsigned_value == other.unsigned_value;
    case Kind::Signed: return signed_value == other.signed_value;
    // Bitwise, so that -0.0 and 0.0 differ as their texts do.
    case Kind::Float: return std::memcmp(&float_value, &other.float_value, sizeof(double)) == 0;
    case Kind::String: return string == other.string;
    // Arrays compare element by element, recursing through this operator. Objects built by
    // read_value are sorted and free of duplicate keys, so their equality does not depend on the
    // document's member order.
    case Kind::Array: return array == other.array;
    case Kind::Object: return object == other.object;
  }
  return false;
}

// Nested values recurse through the read_list and read_map callbacks, and each level spends one
// unit of the depth budget there.
Result<Value> read_value(Reader& r) {
  Value v;
  int c = peek_token(r);
  switch (c) {
    case -1:
      return nuvra::unexpected(fail_peek(r, ErrorCode::EofWhileParsingValue));
    case 'n': {
      ++r.pos;
      NUVRA_TRY_VOID(parse_ident(r, "ull"));
      return v;
    }
    case 't':
    case 'f': {
      v.kind = Value::Kind::Bool;
      // read_bool peeks again, which is harmless because the cursor already stands on the 't' or
      // 'f'.
      NUVRA_TRY(v.boolean, read_bool(r));
      return v;
    }
    case '"': {
      v.kind = Value::Kind::String;
      NUVRA_TRY(v.string, read_string(r));
      return v;
    }
    case '[': {
      v.kind = Value::Kind::Array;
      NUVRA_TRY_VOID(read_list(r, [&](Reader& rr) -> Status {
        NUVRA_TRY(Value element, read_value(rr));
        v.array.push_back(std::move(element));
        return {};
      }));
      return v;
    }
    case '{': {
      v.kind = Value::Kind::Object;
      NUVRA_TRY_VOID(read_map(r, [&](Reader& rr, std::string&& key) -> Status {
        NUVRA_TRY(Value element, read_value(rr));
        v.object.push_back(Member{std::move(key), std::move(element)});
        return {};
      }));
      // Sort by key bytes, keeping the last of equal keys: a stable sort keeps document
      // order among equals, then each run of equal keys collapses to its last member.
      std::stable_sort(v.object.begin(), v.object.end(),
                       [](const Member& a, const Member& b) { return a.key < b.key; });
      // Keys b:1, a:2, b:3 sort stably to a:2, b:1, b:3. A member is kept only when the next
      // member's key differs, which leaves a:2 and b:3.
      size_t out = 0;
      for (size_t i = 0; i < v.object.size(); ++i) {
        if (i + 1 < v.object.size() && v.object[i + 1].key == v.object[i].key) continue;
        if (out != i) v.object[out] = std::move(v.object[i]);
        ++out;
      }
      v.object.resize(out);
      return v;
    }
    default:
      break;
  }
  // For a minus sign the '-' is consumed first and parse_number gets positive=false, as in
  // read_number.
  if (c == '-' || (c >= '0' && c <= '9')) {
    if (c == '-') ++r.pos;
    NUVRA_TRY(Number n, parse_number(r, c != '-'));
    switch (n.kind) {
      case Number::Kind::Unsigned:
        v.kind = Value::Kind::Unsigned;
        v.unsigned_value = n.u;
        break;
      case Number::Kind::Signed:
        v.kind = Value::Kind::Signed;
        v.signed_value = n.i;
        break;
      case Number::Kind::Float:
        v.kind = Value::Kind::Float;
        v.float_value = n.f;
        break;
    }
    return v;
  }
  // Any other byte, such as a stray "]" or a letter, is refused just after that byte.
  return nuvra::unexpected(fail_peek(r, ErrorCode::ExpectedSomeValue));
}

}  // namespace nuvra::json
