// Every comment of every module of the machine's Python library is attached to exactly one
// node list: the comments the map holds, sorted, are the comments the parser found. Read at
// test time, so nothing here depends on a particular library version.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "library_corpus.h"

namespace nuvra::fexo_python::testing {
namespace {

namespace fs = std::filesystem;


TEST(CommentCollection, EveryLibraryCommentIsAttachedOnce) {
  if (!fs::is_directory(LIBRARY)) GTEST_SKIP() << LIBRARY << " is missing";
  const std::vector<fs::path> files = library_files();
  size_t modules = 0, comments = 0;
  for (const fs::path& path : files) {
    std::unique_ptr<DriverRun> run = prepare(read_file(path));
    if (!run->ok()) continue;  // files CPython refuses too (bad-syntax test data)
    std::vector<ByteRange> attached;
    run->comments->for_each_comment([&](const SourceComment& c) { attached.push_back(c.range); });
    std::sort(attached.begin(), attached.end(),
              [](ByteRange a, ByteRange b) { return a.start < b.start; });
    std::vector<ByteRange> expected(run->ranges.comments.begin(), run->ranges.comments.end());
    ASSERT_EQ(attached.size(), expected.size()) << path;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(attached[i].start, expected[i].start) << path << " comment " << i;
      ASSERT_EQ(attached[i].end, expected[i].end) << path << " comment " << i;
    }
    ++modules;
    comments += expected.size();
  }
  EXPECT_GT(modules, 100u);
  EXPECT_GT(comments, 1000u);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
