// The table check shared by the formatter's end-to-end tests: a source formats to the
// expected text, writes every comment, formats to itself again, and prints the same when
// the run keeps a source map.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver.h"

namespace nuvra::fexo_python::testing {

struct FormatCase {
  std::string_view source, expected;
};

// A source that formats to itself.
constexpr FormatCase unchanged(std::string_view source) { return {source, source}; }

inline void expect_formats(const FormatCase& c, const PythonFormatOptions& options = {}) {
  auto run = run_formatter(c.source, ParseMode::Module, options);
  ASSERT_TRUE(run->ok()) << run->error << "\n" << c.source;
  EXPECT_EQ(run->output, c.expected) << c.source;
  run->comments->for_each_comment(
      [&](const SourceComment& comment) { EXPECT_TRUE(comment.formatted) << c.source << " at " << comment.range.start; });
  EXPECT_EQ(format_text(run->output, ParseMode::Module, options), run->output) << "not a fixed point: " << c.source;
  PythonFormatOptions mapped = options;
  mapped.source_map = true;
  EXPECT_EQ(format_text(c.source, ParseMode::Module, mapped), c.expected) << "with a source map: " << c.source;
}

}  // namespace nuvra::fexo_python::testing
