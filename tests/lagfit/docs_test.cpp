// The option list is written once (optionTable); --help is built from it, and
// the README's option table and the man page must name the same options, so
// the three cannot drift apart.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/lagfit/command_line.h"

namespace lagsf::lagfit {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The long option names of a text: --lags, --points ...
std::set<std::string> longNames(const std::vector<std::string>& names) {
  std::set<std::string> out;
  const std::regex option("--[a-z]+");
  for (const std::string& n : names)
    for (auto it = std::sregex_iterator(n.begin(), n.end(), option); it != std::sregex_iterator();
         ++it)
      out.insert(it->str());
  return out;
}

TEST(OptionDocs, ReadmeTableHasEveryOptionWithItsExample) {
  const std::string readme = readText(std::string(LAGSF_SOURCE_DIR) + "/tools/lagfit/README.md");
  const std::size_t start = readme.find("\n## Options\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("\n## ", start + 1);
  std::istringstream lines(readme.substr(start, end - start));
  std::vector<std::string> names, examples;
  std::string line;
  const std::regex row("^\\| (`[^|]*(?:\\\\\\|[^|]*)*) \\| .* \\| `(.*)` \\|$");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::string cell = m[1];
    cell = std::regex_replace(cell, std::regex("\\\\\\|"), "|");
    cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
    names.push_back(cell);
    examples.push_back(m[2]);
  }
  std::vector<std::string> wantNames, wantExamples;
  for (const stats::OptionRule& o : stats::optionTable()) {
    wantNames.push_back(std::string(o.flag) + (*o.value ? " " : "") + o.value);
    wantExamples.push_back(o.example);
  }
  EXPECT_EQ(names, wantNames);
  EXPECT_EQ(examples, wantExamples);
}

TEST(OptionDocs, HelpShowsEveryOptionOfTheTable) {
  const std::string help = helpText();
  for (const stats::OptionRule& o : stats::optionTable()) {
    EXPECT_NE(help.find(std::string("\n  ") + o.flag), std::string::npos) << o.flag;
    EXPECT_NE(help.find(std::string(" ") + o.example + "\n"), std::string::npos) << o.flag;
  }
}

TEST(OptionDocs, ManPageNamesTheSameOptions) {
  const std::string path = std::string(LAGSF_SOURCE_DIR) + "/man/lagfit.1.in";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is not in this tree";
  // roff writes a minus as \-.
  const std::string page = std::regex_replace(readText(path), std::regex("\\\\-"), "-");
  std::vector<std::string> table;
  for (const stats::OptionRule& o : stats::optionTable())
    table.push_back(o.flag);
  EXPECT_EQ(longNames({page}), longNames(table));
}

}  // namespace
}  // namespace lagsf::lagfit
