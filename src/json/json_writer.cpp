// Compact JSON writer: no white space, texts escaped minimally (quote, backslash, control
// characters), integers in fewest digits. Identical values give identical bytes, which the
// catalog revisions hash. A refusal is recorded once and reported by finish_writing.
#include <charconv>
#include <cmath>

#include "json/json.h"
#include "util/utf8.h"

namespace nuvra::json {

namespace {

// Nesting of values written by write_value; values read are at most 127 deep.
constexpr uint32_t WRITE_DEPTH_LIMIT = 1024;

// Only the first refusal is kept; later failures leave the message as it is, so finish_writing
// reports the earliest cause.
void fail(Writer& w, std::string_view message) {
  if (w.failure.empty()) w.failure = std::string(message);
}

// Depth is 0 at write_value and grows by one per array element or object member; a subtree past
// WRITE_DEPTH_LIMIT records a failure and writes nothing, so finish_writing refuses the whole
// output.
void write_value_at(Writer& w, const Value& v, uint32_t depth) {
  if (depth > WRITE_DEPTH_LIMIT) {
    fail(w, "recursion limit exceeded");
    return;
  }
  switch (v.kind) {
    case Value::Kind::Null: write_null(w); return;
    case Value::Kind::Bool: write_bool(w, v.boolean); return;
    case Value::Kind::Unsigned: write_u64(w, v.unsigned_value); return;
    case Value::Kind::Signed: write_i64(w, v.signed_value); return;
    case Value::Kind::Float: write_f64(w, v.float_value); return;
    case Value::Kind::String: write_string(w, v.string); return;
    case Value::Kind::Array: {
      begin_array(w);
      // With is_first, write_separator puts a comma before every element but the first, e.g.
      // [1,2,3].
      bool is_first = true;
      for (const Value& element : v.array) {
        write_separator(w, is_first);
        write_value_at(w, element, depth + 1);
      }
      end_array(w);
      return;
    }
    case Value::Kind::Object: {
      begin_object(w);
      bool is_first = true;
      // Members go out in their stored order, with no sorting or duplicate check here, so
      // identical bytes need identical member order.
      for (const Member& m : v.object) {
        write_key(w, is_first, m.key);
        write_value_at(w, m.value, depth + 1);
      }
      end_object(w);
      return;
    }
  }
}

}  // namespace

void write_null(Writer& w) { w.out += "null"; }
void write_bool(Writer& w, bool value) { w.out += value ? "true" : "false"; }

void write_u64(Writer& w, uint64_t value) {
  // 24 bytes hold the 20 digits of UINT64_MAX, so to_chars does not run out of room and r.ptr
  // marks the end of the digits.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  w.out.append(buf, r.ptr);
}

void write_i64(Writer& w, int64_t value) {
  // The widest value, INT64_MIN, takes 20 characters with its sign and fits the same 24-byte
  // buffer.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  w.out.append(buf, r.ptr);
}

void write_f64(Writer& w, double value) {
  // JSON has no literal for NaN or infinity, so such values are refused and nothing is appended.
  if (!std::isfinite(value)) {
    fail(w, "cannot write a non-finite number");
    return;
  }
  w.out += format_double(value);
}

void write_string(Writer& w, std::string_view text) {
  // The check runs before the opening quote, so a refused text adds no bytes to the output.
  if (!utf8::is_valid(text)) {
    fail(w, "cannot write a text that is not valid UTF-8");
    return;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  w.out += '"';
  // run is the start of the text not yet copied; the text is copied in runs between escapes, not
  // byte by byte.
  size_t run = 0;
  // With a sink, a long text goes to it in pieces as well, not only between records.
  auto append_run = [&](size_t end) {
    // Appends text[run, end). With a sink, whole DRAIN_BYTES pieces are appended and drained while
    // more than DRAIN_BYTES remain, so out never holds the whole of a long text.
    for (; w.sink.take != nullptr && end - run > DRAIN_BYTES; run += DRAIN_BYTES) {
      w.out.append(text.data() + run, DRAIN_BYTES);
      drain(w);
    }
    w.out.append(text.data() + run, end - run);
    drain(w);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x20 up stay in the run unchanged, including every byte of a multi-byte UTF-8
    // sequence; only the quote, the backslash and bytes below 0x20 end it.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    append_run(i);
    // The next run starts after the byte that is escaped below.
    run = i + 1;
    switch (c) {
      case '"': w.out += "\\\""; break;
      case '\\': w.out += "\\\\"; break;
      case '\b': w.out += "\\b"; break;
      case '\t': w.out += "\\t"; break;
      case '\n': w.out += "\\n"; break;
      case '\f': w.out += "\\f"; break;
      case '\r': w.out += "\\r"; break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
        w.out.append(esc, 6);
      }
    }
  }
  // Copies the tail after the last escape, or the whole text if it needed none.
  append_run(text.size());
  w.out += '"';
}

void begin_object(Writer& w) { w.out += '{'; }
void end_object(Writer& w) { w.out += '}'; }
void begin_array(Writer& w) { w.out += '['; }
void end_array(Writer& w) { w.out += ']'; }

// Puts the comma before every key but the first and the colon after it, so the caller writes the
// value next.
void write_key(Writer& w, bool& is_first, std::string_view key) {
  if (!is_first) w.out += ',';
  is_first = false;
  write_string(w, key);
  w.out += ':';
}

void write_separator(Writer& w, bool& is_first) {
  if (!is_first) w.out += ',';
  is_first = false;
}

void write_value(Writer& w, const Value& value) { write_value_at(w, value, 0); }

void drain(Writer& w) {
  // Output smaller than DRAIN_BYTES stays buffered, so the sink gets chunks of at least that size;
  // drained keeps the total handed over for the size check.
  if (w.sink.take == nullptr || w.out.size() < DRAIN_BYTES) return;
  w.sink.take(w.sink.context, w.out);
  w.drained += w.out.size();
  w.out.clear();
}

Status writer_status(const Writer& w) {
  // A recorded refusal is reported ahead of any size problem.
  if (w.has_failed()) {
    Error e;
    e.code = ErrorCode::WriteFailure;
    e.message = w.failure;
    return nuvra::unexpected(std::move(e));
  }
  return output_size_status(w.drained + w.out.size());
}

Status output_size_status(uint64_t bytes) {
  // Totals of UINT32_MAX bytes or more are refused, so every accepted size is below that maximum.
  if (bytes >= UINT32_MAX) {
    Error e;
    e.code = ErrorCode::WriteFailure;
    e.message = "JSON output too large";
    return nuvra::unexpected(std::move(e));
  }
  return {};
}

Result<std::string> finish_writing(Writer&& w) {
  // With a sink, out holds only the bytes not yet drained.
  NUVRA_TRY_VOID(writer_status(w));
  return std::move(w.out);
}

std::string format_double(double value) {
  std::string out;
  // The sign comes from signbit, so -0.0 gives "-0.0"; the digits below are laid out for the
  // magnitude only.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0.0";
  // Shortest round-trip digits in scientific form, "d.ddde±x", re-laid out below.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  // 1234.5 gives "1.2345e+03": digits "12345" (point removed) and exponent 3.
  size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // Integer from_chars accepts a leading minus but not a plus, hence the strip.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;   // the decimal point stands after kk digits
  const int k = kk - length;     // value = digits * 10^k
  // For 100.0 the digits are "1", kk is 3 and k is 2, so "100.0".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace nuvra::json
