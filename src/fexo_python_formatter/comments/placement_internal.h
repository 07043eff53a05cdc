// Token scans shared by the placement stages and the per-kind rules.
#pragma once

#include <string_view>

#include "fexo_python_trivia/tokenizer.h"
#include "util/byte_range.h"

namespace nuvra::fexo_python::placement {

// The first significant (non-trivia) token of range, or none.
SimpleToken first_significant(std::string_view source, ByteRange range);
// Whether scanning range meets a significant token of kind before one of the stop kinds.
bool range_has_token(std::string_view source, ByteRange range, TriviaTokenKind kind);
// The first significant token of range after trivia and RParen tokens; none is an
// internal failure with message.
SimpleToken first_skipping_rparens(std::string_view source, ByteRange range, const char* message = "Expected a token");
// The longest run of line breaks in range minus one (white space does not interrupt a
// run, a comment ends it, any other token ends the scan); 0 means no empty line.
uint32_t empty_line_count(std::string_view source, ByteRange range);

}  // namespace nuvra::fexo_python::placement
