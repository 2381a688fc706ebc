// doc/bad-input.md names, in every row, the test that shows the row; each named test must exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "test_support.h"

using testing_support::read_file;

TEST(BadInputDoc, EveryNamedTestExists) {
  const std::filesystem::path root(SOURCE_DIR);
  std::set<std::string> defined;
  const std::regex test_macro(R"(TEST(?:_F)?\(\s*(\w+)\s*,\s*(\w+)\s*\))");
  // The sources are searched as text, so a test left out of this build by a preprocessor condition
  // still counts as existing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "tests")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string source = read_file(entry.path().string());
    for (std::sregex_iterator m(source.begin(), source.end(), test_macro), end; m != end; ++m)
      defined.insert((*m)[1].str() + "." + (*m)[2].str());
  }
  const std::string doc = read_file((root / "doc/bad-input.md").string());
  // A missing file also reads as empty, and the loop would then have no rows to check.
  ASSERT_FALSE(doc.empty());
  int rows = 0, named = 0;
  const std::regex named_test(R"(`([A-Z]\w+)\.([A-Z]\w+)`)");
  std::size_t start = 0;
  while (start < doc.size()) {
    std::size_t end = doc.find('\n', start);
    if (end == std::string::npos) end = doc.size();
    const std::string line = doc.substr(start, end - start);
    start = end + 1;
    // Only table rows start this way; the heading row is passed over, and a ruler such as |---
    // lacks the space.
    if (line.rfind("| ", 0) != 0 || line.rfind("| Bad input", 0) == 0) continue;
    ++rows;
    // The search starts before the closing bar, so "| a | b |" yields "| b |". A row must
    // therefore end in its bar, with no blanks after it.
    const std::string last = line.substr(line.rfind('|', line.size() - 2));
    bool any = false;
    for (std::sregex_iterator m(last.begin(), last.end(), named_test), e; m != e; ++m) {
      const std::string name = (*m)[1].str() + "." + (*m)[2].str();
      EXPECT_TRUE(defined.count(name)) << name << " in: " << line;
      any = true;
    }
    if (any)
      ++named;
    else
      EXPECT_NE(last.find("no test"), std::string::npos) << "row without a test: " << line;
  }
  // Guards against a changed table layout that would match few rows and pass unnoticed; at most
  // four rows may go without a test.
  EXPECT_GT(rows, 30);
  EXPECT_GE(named, rows - 4);
}
