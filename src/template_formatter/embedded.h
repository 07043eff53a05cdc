// Checks on script and style bodies before an outside formatter may see them: whether
// re-indenting the body's lines could change a token, whether its start is position
// sensitive, whether it holds a delimiter that would move where its element ends, which
// bodies are offered, and the notices and refusals of the embedded-format protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "template_formatter/engine.h"
#include "template_formatter/format_error.h"
#include "template_formatter/layout.h"

namespace nuvra::template_formatter {

// True when the body holds a token whose text spans a line break and would change if its
// lines were re-indented: a multi-line string, template literal or block comment, a
// backslash before a line break; in script bodies also a quote after a division on the
// same line (a division and a regular expression cannot be told apart there).
bool find_multiline_sensitive_token(std::string_view body, bool is_style);

// A byte-order mark, "@charset" (style, any case) or "#!" (script) at the very start.
bool has_position_sensitive_sentinel(std::string_view dedented, bool is_style);

// The delimiter that would move where a script or style element holding `text` ends: its
// own end tag's start ("</script" or "</style", any letter case), or, in a script, "<!--"
// followed later by "<script" (any case), where the HTML tokenizer's double-escaped state
// keeps the end tag from ending the element. Empty when there is none; otherwise the text
// the protocol's refusal shows ("</script", "</style" or "<script after <!--").
std::string_view forbidden_delimiter(std::string_view text, bool is_style);

// Why a script or style body of a planned text is not offered to an outside formatter, in
// the order the protocol checks it: a directive protects part of it, its language is none
// an outside formatter takes, it lies off the text's character boundaries (a broken plan),
// template syntax in it (an expression item, "{{" or "{#"), nothing but white space, an
// svg or math element around it (foreign content, where the browser decodes character
// references), a token that re-indenting would change, a position-sensitive start, or a
// delimiter that the check of a reply refuses (forbidden_delimiter), so that no reply, not
// even the body given back as it stands, could pass. None: it is offered, but for a body
// inside a start tag written on one line, which only the plan's start tags tell apart.
enum class EmbeddedHold : uint8_t {
  None,
  Suppressed,
  LanguageUnsupported,
  OffBoundary,
  Interpolation,
  Blank,
  ForeignContent,
  MultilineToken,
  Sentinel,
  Delimiter,
};
// `protected_ranges` need hold only those that may overlap the body. When the body is
// offered and `dedented` is given, it receives the text the outside formatter is sent.
EmbeddedHold embedded_hold(std::string_view text, const EmbeddedBody& body,
                           std::span<const ProtectedRange> protected_ranges, std::string* dedented = nullptr);

// Codes and messages of the notices.
inline constexpr std::string_view kNoticeSuppressed = "nuvra.format.embedded-suppressed";
inline constexpr std::string_view kNoticeLanguageUnsupported = "nuvra.format.embedded-language-unsupported";
inline constexpr std::string_view kNoticeInterpolationUnsupported = "nuvra.format.embedded-interpolation-unsupported";
inline constexpr std::string_view kNoticeLayoutUnsupported = "nuvra.format.embedded-layout-unsupported";
inline constexpr std::string_view kMessageSuppressed = "embedded body is protected by a formatter directive";
inline constexpr std::string_view kMessageAlternateLanguage = "embedded body has an alternate or dynamic language";
inline constexpr std::string_view kMessageInterpolation =
    "embedded body contains Nuvra interpolation or comment syntax without a context-safe placeholder adapter";
inline constexpr std::string_view kMessageMultilineToken =
    "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely";
inline constexpr std::string_view kMessageSentinel =
    "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely";
inline constexpr std::string_view kMessageForeignContent =
    "embedded body lies in svg or math foreign content, where character references are decoded";
inline constexpr std::string_view kMessageDelimiter =
    "embedded body contains a delimiter that provider output may not carry";
inline constexpr std::string_view kMessageOneLineStartTag =
    "embedded body lies in an attribute value of a one-line start tag that formatted output would wrap";

// Why a body gets no request from the outside formatter.
struct EmbeddedNotice {
  std::string code;
  std::string message;
  std::string region_id;  // "script-body-0", "style-body-3", ...
  std::optional<ScriptLanguage> language;
  bool operator==(const EmbeddedNotice&) const = default;
};

EmbeddedNotice new_embedded_notice(std::string_view code, std::string_view message, std::string_view region_id,
                                   std::optional<ScriptLanguage> language);

// A rejected reply of the outside formatter: ProviderInvalid, no range, no diagnostic.
FormatError embedded_reply_error(std::string message);

// The final verification of the composed text failed: ProviderInvalid with "composed
// embedded output failed Nuvra validation: {inner message}", the inner range kept.
FormatError composed_output_error(const FormatError& inner);

}  // namespace nuvra::template_formatter
