// Fuzzes string normalisation: every string or bytes token of the input, normalised under
// each quote preference, lexes again as one literal and normalises to itself; a joinable
// implicit concatenation joins into such a literal; any text rewritten as a body under any
// flags (braces left alone) is a fixed point after one rewrite.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fexo_python_formatter/string/implicit.h"
#include "fexo_python_formatter/string/normalize.h"
#include "python_parser/python_parser.h"

using namespace nuvra;
using namespace nuvra::fexo_python;

namespace {
const QuoteStyle PREFERENCES[] = {QuoteStyle::Single, QuoteStyle::Double, QuoteStyle::Preserve};

std::string written(StringFlags flags, std::string_view body) {
  std::string out(string_prefix_text(flags));
  return out.append(string_quote_text(flags)).append(body).append(string_quote_text(flags));
}

// `literal` must lex as one string token and normalise to itself.
void check_stable(const std::string& literal, QuoteStyle preference) {
  python_parser::TokenList tokens = python_parser::tokenize(literal);
  const python_parser::Token& t = tokens.tokens[0];
  if (tokens.error || t.kind != python_parser::TokenKind::String || t.range.end != literal.size()) std::abort();
  python_parser::StringPart part;
  part.range = t.range;
  part.flags = StringFlags{t.string_flags};
  part.kind = part.flags.is_bytes() ? StringPartKind::Bytes : StringPartKind::String;
  StringContext context;
  context.source = literal;
  NormalizedString again = normalize_string_part(context, preference, part);
  if (written(again.flags, again.body.text()) != literal) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (uint16_t bits = 0; bits < 0x100; bits += 1) {
    const StringFlags flags{bits};
    const BodyText once = normalize_string_body(text, 0, flags, false);
    if (normalize_string_body(once.text(), 0, flags, false).is_owned()) std::abort();
  }
  python_parser::TokenList tokens = python_parser::tokenize(text);
  if (tokens.error) return 0;
  StringContext context;
  context.source = text;
  for (const python_parser::Token& t : tokens.tokens) {
    if (t.kind != python_parser::TokenKind::String) continue;
    python_parser::StringPart part;
    part.range = t.range;
    part.flags = StringFlags{t.string_flags};
    part.kind = part.flags.is_bytes() ? StringPartKind::Bytes : StringPartKind::String;
    for (QuoteStyle preference : PREFERENCES) {
      NormalizedString n = normalize_string_part(context, preference, part);
      check_stable(written(n.flags, n.body.text()), preference);
    }
  }
  auto parsed = python_parser::parse_python_expression(text);
  if (!parsed) return 0;
  auto parts = string_expression_parts(parsed->expr());
  if (!parts || parts->kind == StringPartKind::FString || parts->kind == StringPartKind::TString) return 0;
  for (QuoteStyle preference : PREFERENCES) {
    context.quote_preference = preference;
    auto joined = check_concatenation_joinable(*parts, context, StringComments{});
    if (!joined) continue;
    std::string body;
    for (size_t i = 0; i < parts->size(); ++i) {
      const python_parser::StringPart& part = (*parts)[i];
      const ByteRange content = string_content_range(part.kind, part.range, part.flags);
      body += joined_part_body(text.substr(content.start, content.size()), joined->flags, false, false, false).text();
    }
    check_stable(written(joined->flags, body), preference);
  }
  return 0;
}
