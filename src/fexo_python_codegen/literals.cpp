// Literal printing: quotes chosen to avoid escapes, non-printable characters escaped in
// lower-case hex, floats in the shortest round-trip form with the switch to exponent
// notation at 1e16 and 1e-5, and infinity as "1e309" (a literal that reads back as inf).
#include <charconv>
#include <cmath>
#include <cstdio>

#include <unicode/uchar.h>

#include "fexo_python_codegen/literals_internal.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::fexo_python_codegen {

using namespace nuvra::python_parser;
using namespace std::string_view_literals;

namespace {

// Hex digits indexed by a nibble value, so every escape this file writes uses lower-case letters.
constexpr char kHex[] = "0123456789abcdef";

// Stored string values are UTF-8 except that lone surrogates keep their three-byte form,
// which utf8::decode reads as code points too.
char32_t decode_wtf8(std::string_view s, size_t i, size_t* len) {
  // utf8::decode stores the number of bytes it consumed in n; escape_text advances by that count
  // after each character.
  uint32_t n = 0;
  char32_t c = utf8::decode(s, i, &n);
  *len = n;
  return c;
}

bool is_printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return false;
    default:
      return true;
  }
}

// Writes a backslash, the letter, then exactly `digits` nibbles, most significant first. For
// example, value 0x1F with 2 digits gives "\x1f", and 0xF0000 with 8 digits gives "\U000f0000".
void hex_escape(std::string& out, char letter, uint32_t value, int digits) {
  out += '\\';
  out += letter;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The other quote is chosen only when the text holds the preferred quote and not the other one.
// With double quotes preferred, `say "hi"` gets single quotes. A text holding both kinds, or
// neither, keeps the preferred quote, and escape_text then escapes any copies of it.
char choose_quote(std::string_view text, bool prefer_double) {
  char preferred = prefer_double ? '"' : '\'';
  char other = prefer_double ? '\'' : '"';
  // One pass: the texts are mostly short names, where two searches cost more than a loop.
  bool has_preferred = false, has_other = false;
  for (char c : text) {
    has_preferred |= c == preferred;
    has_other |= c == other;
  }
  return has_preferred && !has_other ? other : preferred;
}

// Printable ASCII other than the backslash and the quote stands for itself.
bool is_plain_ascii(unsigned char c, char quote) {
  return c >= 0x20 && c < 0x7F && c != '\\' && c != static_cast<unsigned char>(quote);
}

// The caller writes the quote characters; only the inside of the literal goes into `out`, with
// `quote` escaped wherever it occurs.
void escape_text(std::string& out, std::string_view text, char quote) {
  for (size_t i = 0; i < text.size();) {
    // Runs that need no escape are copied whole.
    size_t run = i;
    while (run < text.size() && is_plain_ascii(static_cast<unsigned char>(text[run]), quote)) ++run;
    if (run > i) {
      out.append(text.substr(i, run - i));
      i = run;
      continue;
    }
    // Any byte left over from the run is a backslash, the quote, an ASCII control, or the start of
    // a multi-byte sequence.
    size_t len = 1;
    char32_t c = decode_wtf8(text, i, &len);
    if (c < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"sv; break;
        case '\t': out += "\\t"sv; break;
        case '\n': out += "\\n"sv; break;
        case '\r': out += "\\r"sv; break;
        default:
          if (c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += quote;
          } else if (c < 0x20 || c == 0x7F) {
            hex_escape(out, 'x', c, 2);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else if (is_printable(c) && !(c == 0xFFFD && len == 1)) {
      out.append(text.substr(i, len));
    } else if (c == 0xFFFD && len == 1) {
      // Writes the raw byte itself, not U+FFFD. For example, a lone 0xFF becomes "\xff".
      hex_escape(out, 'x', static_cast<unsigned char>(text[i]), 2);  // a stray byte
    } else if (c <= 0xFF) {
      // Non-printable code points from 0x80 to 0xFF, such as U+0085, use the short form "\x85".
      hex_escape(out, 'x', c, 2);
    } else if (c <= 0xFFFF) {
      hex_escape(out, 'u', c, 4);
    } else {
      hex_escape(out, 'U', c, 8);
    }
    // Advances past the whole decoded sequence, so a multi-byte character is never split across
    // two escapes.
    i += len;
  }
}

// Works byte by byte with no UTF-8 decoding, so every byte from 0x80 upward is escaped. For
// example, the bytes of "é" print as "\xc3\xa9".
void escape_bytes(std::string& out, std::string_view bytes, char quote) {
  for (unsigned char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"sv; break;
      case '\t': out += "\\t"sv; break;
      case '\n': out += "\\n"sv; break;
      case '\r': out += "\\r"sv; break;
      default:
        if (c == static_cast<unsigned char>(quote)) {
          out += '\\';
          out += quote;
        } else if (c >= 0x20 && c <= 0x7E) {
          out += static_cast<char>(c);
        } else {
          hex_escape(out, 'x', c, 2);
        }
    }
  }
}

void write_quote(std::string& out, char quote, bool triple) {
  out += quote;
  if (triple) {
    out += quote;
    out += quote;
  }
}

void write_interpolated_part(PythonSourceGenerator& gen, const InterpolatedString& part);

// Literal text keeps the part's own quote character rather than calling choose_quote. A format
// spec is printed by recursing with the same flags.
void write_elements(PythonSourceGenerator& gen, std::span<InterpolatedElement*> elements, StringFlags flags) {
  std::string& out = gen.buffer;
  for (const InterpolatedElement* el : elements) {
    if (const auto* lit = as<LiteralElement>(el)) {
      // Braces are doubled before escaping, so the text "a{b}" prints as "a{{b}}" and is read back
      // as the same text.
      std::string doubled;
      doubled.reserve(lit->value.size());
      for (char c : lit->value) {
        doubled += c;
        if (c == '{' || c == '}') doubled += c;
      }
      if (flags.is_raw())
        out += doubled;
      else
        escape_text(out, doubled, flags.quote_char());
      continue;
    }
    const auto* field = as<InterpolationElement>(el);
    if (!field) continue;
    // The field's expression is printed into a separate generator first, so its opening character
    // can be checked before anything is written to `out`.
    PythonSourceGenerator inner;
    inner.indentation = gen.indentation;
    inner.line_ending = gen.line_ending;
    python_source_generate(inner, field->expression, 19);
    // "{{" inside an f-string is read as a literal brace. A field whose expression starts with
    // "{", such as the set {1}, is therefore printed as "{ {1}}".
    out += inner.buffer.starts_with('{') ? "{ "sv : "{"sv;
    // The leading and trailing debug texts are copied exactly as stored, around the printed
    // expression.
    if (field->debug_text) out += field->debug_text->leading;
    out += inner.buffer;
    if (field->debug_text) out += field->debug_text->trailing;
    // A zero character means no conversion was given. Otherwise "!" and the character follow the
    // expression, as in "!r".
    if (char conv = conversion_char(field->conversion)) {
      out += '!';
      out += conv;
    }
    // The spec's literal braces are doubled and escaped like the main text, and its nested fields
    // print recursively.
    if (field->format_spec) {
      out += ':';
      write_elements(gen, field->format_spec->elements, flags);
    }
    out += '}';
  }
}

void write_interpolated_part(PythonSourceGenerator& gen, const InterpolatedString& part) {
  std::string& out = gen.buffer;
  StringFlags flags = part.flags;
  // The raw prefix comes before "f" or "t", keeping its original case, as in "Rf'...'". No "u" or
  // "b" prefix is ever written here.
  if (flags.is_raw()) out += flags.is_raw_upper() ? 'R' : 'r';
  out += part.kind == StringPartKind::TString ? 't' : 'f';
  write_quote(out, flags.quote_char(), flags.is_triple_quoted());
  write_elements(gen, part.elements, flags);
  write_quote(out, flags.quote_char(), flags.is_triple_quoted());
}

void write_string_part(std::string& out, const StringLiteral& part) {
  write_string_literal(out, part.value, part.flags);
}

// Python source cannot hold a NUL byte, and a raw literal has no escape to write one: such
// a raw literal is printed as the plain literal of the same value.
bool raw_can_hold(std::string_view text) { return text.find('\0') == std::string_view::npos; }

}  // namespace

void write_string_literal(std::string& out, std::string_view text, StringFlags flags) {
  bool triple = flags.is_triple_quoted();
  // The raw form is kept only when there is no "u" prefix and no NUL. The text is then written
  // exactly as stored between the original quotes, so r'a\nb' stays r'a\nb'. A raw literal holding
  // NUL falls through and prints as "'\x00'".
  if (flags.is_raw() && !flags.has_u_prefix() && raw_can_hold(text)) {
    out += flags.is_raw_upper() ? 'R' : 'r';
    write_quote(out, flags.quote_char(), triple);
    out += text;
    write_quote(out, flags.quote_char(), triple);
    return;
  }
  if (flags.has_u_prefix()) out += 'u';
  char quote = choose_quote(text, flags.is_double_quoted());
  write_quote(out, quote, triple);
  escape_text(out, text, quote);
  write_quote(out, quote, triple);
}

void write_bytes_literal(std::string& out, std::string_view bytes, StringFlags flags) {
  bool triple = flags.is_triple_quoted();
  // Writes "rb" or "Rb" with a lower-case "b" in either case.
  if (flags.is_raw() && raw_can_hold(bytes)) {
    out += flags.is_raw_upper() ? "Rb"sv : "rb"sv;
    write_quote(out, flags.quote_char(), triple);
    out += bytes;
    write_quote(out, flags.quote_char(), triple);
    return;
  }
  out += 'b';
  char quote = choose_quote(bytes, flags.is_double_quoted());
  write_quote(out, quote, triple);
  escape_bytes(out, bytes, quote);
  write_quote(out, quote, triple);
}

std::string format_float(double value) {
  // "nan" is written as a bare name, since Python has no NaN literal.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "1e309" : "-1e309";
  char buf[64];
  // to_chars with a format but no precision gives the shortest round-trip digits, for example
  // "1.5e+00" or "1e+16".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, end);  // e.g. "-1.2345e+16"
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  size_t e_pos = sci.find('e');
  // stoi accepts the explicit sign, so "+16" gives 16 and "-04" gives -4.
  int exponent = std::stoi(sci.substr(e_pos + 1));
  std::string digits;
  // digits holds the mantissa without its point: "1.2345e+16" gives "12345".
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  std::string out = negative ? "-" : "";
  // Fixed notation is used for exponents -4 through 15. For example, 123.0 goes to "1.23e+02",
  // giving digits "123" and int_len 3, which prints "123.0". And -0.0 goes to "-0e+00", which
  // prints "-0.0".
  if (-5 < exponent && exponent < 16) {
    if (exponent >= 0) {
      size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    } else {
      // A negative exponent gives -exponent-1 zeros after the point: 0.0001 is "1e-04", which
      // becomes "0.0001".
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  // The point appears only when more than one digit exists, and %02d pads the exponent to at least
  // two digits. So 1e16 prints as "1e+16", 1e-5 as "1e-05" and 1e100 as "1e+100".
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char exp_buf[16];
  std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp_buf;
}

namespace {
// Shortest round-trip fixed notation, no exponent, no fraction for whole numbers.
std::string fixed_repr(double value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (std::isnan(value)) return "nan";
  // The fixed form of a large double has hundreds of digits (1e308 alone has 309), so the buffer
  // is sized well past that.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, end);
}
void replace_inf(std::string& s) {
  // The search restarts five characters after each match, just past the inserted "1e309". So
  // "(-inf+infj)" becomes "(-1e309+1e309j)".
  for (size_t pos = s.find("inf"); pos != std::string::npos; pos = s.find("inf", pos + 5))
    s.replace(pos, 3, "1e309");
}
}  // namespace

std::string format_imaginary(double real, double imag) {
  std::string out;
  // -0.0 compares equal to zero here, so it also takes the bare form, as in "2j".
  if (real == 0) {
    out = fixed_repr(imag) + "j";
  } else {
    std::string im = fixed_repr(imag);
    // A sign is always present between the parts: real 1 with imag 2 gives "(1+2j)", and with imag
    // -2 it gives "(1-2j)".
    if (!im.starts_with('-')) im.insert(0, "+");
    out = "(" + fixed_repr(real) + im + "j)";
  }
  replace_inf(out);
  return out;
}

void write_literal(PythonSourceGenerator& gen, const Expr* e) {
  std::string& out = gen.buffer;
  switch (e->kind) {
    case ExprKind::StringLiteral: {
      const auto* s = as<StringExpr>(e);
      // Implicitly concatenated parts are joined by one space, each keeping its own prefix and
      // quotes.
      for (size_t i = 0; i < s->parts.size(); ++i) {
        if (i) out += ' ';
        write_string_part(out, *s->parts[i]);
      }
      // With no parts, the stored value is printed with default flags.
      if (s->parts.empty()) write_string_literal(out, s->value, StringFlags{});
      return;
    }
    case ExprKind::BytesLiteral: {
      const auto* b = as<BytesExpr>(e);
      for (size_t i = 0; i < b->parts.size(); ++i) {
        if (i) out += ' ';
        write_bytes_literal(out, b->parts[i]->value, b->parts[i]->flags);
      }
      if (b->parts.empty()) write_bytes_literal(out, b->value, StringFlags{});
      return;
    }
    case ExprKind::FString: {
      const auto* f = as<FStringExpr>(e);
      for (size_t i = 0; i < f->parts.size(); ++i) {
        if (i) out += ' ';
        const StringPart* part = f->parts[i];
        // An f-string mixes plain string parts and interpolated parts. An empty parts list writes
        // nothing.
        if (part->kind == StringPartKind::String)
          write_string_part(out, *static_cast<const StringLiteral*>(part));
        else
          write_interpolated_part(gen, *static_cast<const InterpolatedString*>(part));
      }
      return;
    }
    case ExprKind::TString: {
      const auto* t = as<TStringExpr>(e);
      for (size_t i = 0; i < t->parts.size(); ++i) {
        if (i) out += ' ';
        write_interpolated_part(gen, *t->parts[i]);
      }
      return;
    }
    case ExprKind::NumberLiteral: {
      const auto* n = as<NumberExpr>(e);
      switch (n->number_kind) {
        case NumberKind::Int:
          // A value that fits 64 bits is printed in decimal from int_value. A larger one is copied
          // from its source text as it stands.
          if (n->fits_u64) {
            write_int(out, n->int_value);
          } else {
            out += n->text;
          }
          return;
        case NumberKind::Float: out += format_float(n->float_value); return;
        // A complex literal prints as a bare imaginary number with zero real part, such as "3j".
        case NumberKind::Complex: out += format_imaginary(0, n->imag); return;
      }
      return;
    }
    // Any other expression kind writes nothing here.
    default: return;
  }
}

}  // namespace nuvra::fexo_python_codegen
