// The manual page keeps up with the usage text: every option that `zelk -h`
// lists has its own entry in man/zelk.1.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

TEST(ManualPage, HasAnEntryForEveryOptionOfTheUsageText) {
  const RunResult help = run_zelk({"-h"});
  ASSERT_EQ(help.status, 0);
  const std::string page = read_file(std::string(ZELK_SOURCE_DIR) + "/man/zelk.1");
  // Option lines of the usage text start with six blanks, '-' and a letter.
  static const std::regex kOptionLine(R"(^      -([A-Za-z])\b)", std::regex::multiline);
  std::set<char> options;
  for (std::sregex_iterator it(help.err.begin(), help.err.end(), kOptionLine), end; it != end;
       ++it) {
    options.insert((*it)[1].str()[0]);
  }
  EXPECT_GE(options.size(), 25u);  // the option lines were found
  for (const char option : options) {
    SCOPED_TRACE(std::string("-") + option);
    // An entry is a tagged paragraph starting with the short form.
    const std::string entry = std::string(".TP\n.BR \\-") + option + " \", \" \\-\\-";
    EXPECT_NE(page.find(entry), std::string::npos);
  }
}

}  // namespace
}  // namespace zelk::test
