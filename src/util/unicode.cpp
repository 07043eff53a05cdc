/*
 * Answers Unicode questions about single code points and normalises UTF-8 text. Property and NFKC
 * queries go to ICU and display width to utf8proc, with ASCII shortcuts placed in front of ICU.
 * The trim functions step through the view one character at a time with utf8::decode and
 * utf8::decode_before. They return a subview of the input, so nothing is copied and the result is
 * valid only as long as the input is.
 */
#include "util/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <utf8proc.h>

#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::unicode {

bool is_white_space(char32_t cp) {
  // In ASCII the property holds for tab to carriage return and space; most text is ASCII.
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

std::string_view trim_start_white_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint32_t len = 0;
    // A byte that does not start a valid sequence decodes to U+FFFD with length 1, which is not
    // White_Space, so trimming stops there instead of skipping it.
    char32_t cp = utf8::decode(s, i, &len);
    if (!is_white_space(cp)) break;
    i += len;
  }
  return s.substr(i);
}

std::string_view trim_end_white_space(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    uint32_t len = 0;
    // Same rule from the other end: a stray byte before end yields U+FFFD and ends the loop.
    char32_t cp = utf8::decode_before(s, end, &len);
    if (!is_white_space(cp)) break;
    end -= len;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) {
  // An all-space input is already empty after the first step, so the end scan does not run.
  return trim_end_white_space(trim_start_white_space(s));
}

std::string nfkc(std::string_view s) {
  // ASCII is already in NFKC; most names are ASCII, so skip ICU for them.
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  if (ascii) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns the returned instance; it is not deleted here.
  const icu::Normalizer2* norm = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) internal_failure("NFKC normalizer unavailable");
  icu::UnicodeString in = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  icu::UnicodeString out = norm->normalize(in, status);
  if (U_FAILURE(status)) internal_failure("NFKC normalization failed");
  std::string result;
  out.toUTF8String(result);
  return result;
}

int8_t general_category(char32_t cp) { return u_charType(static_cast<UChar32>(cp)); }
bool is_grapheme_extend(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND); }
bool is_id_start(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_START); }
bool is_id_continue(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_CONTINUE); }
bool is_xid_start(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START); }
bool is_xid_continue(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE); }

int char_width(char32_t cp) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)); }

}  // namespace nuvra::unicode
