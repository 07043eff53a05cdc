// Checks on script and style bodies before an outside formatter may see them: whether
// re-indenting the body's lines could change a token, whether its start is position
// sensitive, the dedented text the outside formatter receives, and the notices and
// refusals of the embedded-format protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "template_formatter/format_error.h"
#include "template_formatter/layout.h"

namespace nuvra::template_formatter {

// True when the body holds a token whose text spans a line break and would change if its
// lines were re-indented: a multi-line string, template literal or block comment, a
// backslash before a line break; in script bodies also a quote after a division on the
// same line (a division and a regular expression cannot be told apart there).
bool find_multiline_sensitive_token(std::string_view body, bool is_style);

// The body with line breaks normalised to LF, blank lines at both ends dropped and the
// common space/tab indentation of its non-blank lines removed.
std::string dedent_embedded_body(std::string_view body);

// A byte-order mark, "@charset" (style, any case) or "#!" (script) at the very start.
bool has_position_sensitive_sentinel(std::string_view dedented, bool is_style);

// What holds the text of a script or style body back from an outside formatter, in the
// order the protocol checks it: template syntax in it (`contains_expression`: the body
// holds an expression item), nothing but white space, a token that re-indenting would
// change, or a position-sensitive start. None: the text may be offered.
enum class EmbeddedTextHold : uint8_t { None, Interpolation, Blank, MultilineToken, Sentinel };
EmbeddedTextHold embedded_text_hold(std::string_view body, bool contains_expression, bool is_style);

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
