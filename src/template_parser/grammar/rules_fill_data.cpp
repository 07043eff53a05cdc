// The `<n-fill>` data binding pattern: one identifier, or a brace list of fields (with
// an optional "as" alias) and "**" rest items. Identifiers use the Unicode 17.0
// XID_Start / XID_Continue tables generated into xid_tables.inc.
#include <algorithm>

#include "template_parser/grammar/runtime.h"

namespace nuvra::grammar {

namespace {

// Half-open range [first, last) of code points; in_ranges needs each table sorted by `first`, with
// no two ranges overlapping.
struct CodePointRange {
  char32_t first;
  char32_t last;  // exclusive
};

#include "template_parser/grammar/xid_tables.inc"

template <size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t cp) {
  // upper_bound finds the first range starting after cp, so only the range before it can hold cp.
  // With ranges {0x41,0x5B} and {0x61,0x7B}, cp 0x62 gives end(), the previous range holds it and
  // 0x62 < 0x7B matches; cp 0x5B lands on the second range, the previous one ends at 0x5B, so no
  // match.
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                             [](char32_t c, const CodePointRange& r) { return c < r.first; });
  // A cp below every range's start leaves `it` at begin(), which is checked before prev() is
  // taken.
  return it != std::begin(ranges) && cp < std::prev(it)->last;
}

}  // namespace

// '_' is accepted here whether or not the start table holds it.
bool is_fill_identifier_start(char32_t cp) { return cp == '_' || in_ranges(XID_START_RANGES, cp); }
bool is_fill_identifier_continue(char32_t cp) {
  return cp == '_' || in_ranges(XID_CONTINUE_RANGES, cp);
}

namespace internal {

bool fill_data_pattern(ParseState& st) {
  return call_rule<GrammarRule::FillDataPattern>(st, [&] {
    // The pattern must span the whole text: it matches only from position 0 and must end at eoi.
    if (st.pos != 0) return false;  // start of text
    fill_data_ws(st);
    // The brace list is tried first and the bare identifier second; each restores the position
    // when it fails.
    if (!fill_data_destructure(st) && !fill_data_identifier(st)) return false;
    fill_data_ws(st);
    return eoi(st);
  });
}

bool fill_data_destructure(ParseState& st) {
  return call_rule<GrammarRule::FillDataDestructure>(st, [&] {
    if (!literal(st, "{")) return false;
    fill_data_ws(st);
    if (!fill_data_item(st)) return false;
    // A group whose item fails is undone to before its whitespace: that is how one
    // trailing comma gets through.
    zero_or_more(st, [&] {
      fill_data_ws(st);
      if (!literal(st, ",")) return false;
      fill_data_ws(st);
      return fill_data_item(st);
    });
    fill_data_ws(st);
    // One optional trailing comma; a failed literal leaves the position where it was.
    literal(st, ",");
    fill_data_ws(st);
    return literal(st, "}");
  });
}

bool fill_data_item(ParseState& st) {
  return call_rule<GrammarRule::FillDataItem>(
      st, [&] { return fill_data_rest(st) || fill_data_field(st); });
}

bool fill_data_rest(ParseState& st) {
  return call_rule<GrammarRule::FillDataRest>(st, [&] {
    if (!literal(st, "**")) return false;
    fill_data_ws(st);
    return fill_data_identifier(st);
  });
}

bool fill_data_field(ParseState& st) {
  return call_rule<GrammarRule::FillDataField>(st, [&] {
    if (!fill_data_identifier(st)) return false;
    // The alias is all or nothing. In "a as}" the second required whitespace fails at "}", so
    // sequence restores the position to just after "a" and the field stays a bare identifier.
    sequence(st, [&] {
      return fill_data_ws_required(st) && literal(st, "as") && fill_data_ws_required(st) &&
             fill_data_identifier(st);
    });
    return true;
  });
}

bool fill_data_identifier(ParseState& st) {
  return call_rule<GrammarRule::FillDataIdentifier>(st, [&] {
    uint32_t length = 0;
    // at_end is tested first so decode never reads past the text; decode returns the code point
    // and stores its byte length in `length`.
    if (at_end(st) || !is_fill_identifier_start(utf8::decode(st.text, st.pos, &length)))
      return false;
    st.pos += length;
    // Consumes continue characters one whole UTF-8 sequence at a time.
    while (!at_end(st) && is_fill_identifier_continue(utf8::decode(st.text, st.pos, &length)))
      st.pos += length;
    return true;
  });
}

bool fill_data_ws(ParseState& st) {
  return call_rule<GrammarRule::FillDataWs>(st, [&] {
    whitespace_star(st);
    return true;
  });
}

bool fill_data_ws_required(ParseState& st) {
  return call_rule<GrammarRule::FillDataWsRequired>(st, [&] {
    // Needs at least one whitespace byte before the rest of the run is taken.
    if (!whitespace(st)) return false;
    whitespace_star(st);
    return true;
  });
}

}  // namespace internal
}  // namespace nuvra::grammar
