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

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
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

// The short help has each option's summary, the whole help each option's
// text and example; every option has a summary, short enough for its line.
TEST(OptionDocs, HelpShowsEveryOptionOfTheTable) {
  const std::string help = helpText();
  const std::string all = fullHelpText();
  for (const stats::OptionRule& o : stats::optionTable()) {
    const std::string summary = stats::optionSummary(o);
    EXPECT_FALSE(summary.empty()) << o.flag << " has no summary for --help";
    EXPECT_LE(summary.size(), 49u) << o.flag;
    EXPECT_NE(help.find(std::string("\n  ") + o.flag), std::string::npos) << o.flag;
    EXPECT_NE(help.find(" " + summary + "\n"), std::string::npos) << o.flag;
    EXPECT_NE(all.find(std::string("\n  ") + o.flag), std::string::npos) << o.flag;
    EXPECT_NE(all.find(std::string(" ") + o.example + "\n"), std::string::npos) << o.flag;
    EXPECT_NE(all.find(optionHelpText(o)), std::string::npos) << o.flag;
  }
}

// The page the build writes has an entry for every option of the table,
// with its help and example, and the page's own text around them.
TEST(OptionDocs, ManPageNamesTheSameOptions) {
  const std::string path = LAGFIT_MAN_PAGE;
  // roff writes a minus as \-.
  const std::string page = std::regex_replace(readText(path), std::regex("\\\\-"), "-");
  for (const stats::OptionRule& o : stats::optionTable())
    EXPECT_NE(page.find(std::string("For example:\n.B ") + o.example + "\n"), std::string::npos)
        << o.flag;
  EXPECT_NE(page.find(".SH EXIT STATUS"), std::string::npos);
  std::vector<std::string> table;
  for (const stats::OptionRule& o : stats::optionTable())
    table.push_back(o.flag);
  EXPECT_EQ(longNames({page}), longNames(table));
}

// The statuses the man page's EXIT STATUS section lists (".B N" items).
std::set<int> manPageStatuses(const std::string& page) {
  const std::size_t start = page.find(".SH EXIT STATUS");
  const std::size_t end = page.find(".SH ", start + 1);
  std::set<int> statuses;
  const std::string section = page.substr(start, end - start);
  const std::regex item("\\.TP\n\\.BR? ([0-9]+)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), item);
       it != std::sregex_iterator(); ++it)
    statuses.insert(std::stoi((*it)[1]));
  return statuses;
}

// What the page says lagfit exits with is what lagfit exits with: a run of
// each kind of failure ends with a status the page lists, and the page lists
// no status lagfit never gives.
TEST(OptionDocs, ManPageExitStatusesAreTheProgramsOwn) {
  const std::string path = std::string(LAGSF_SOURCE_DIR) + "/man/lagfit.1.in";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is not in this tree";
  const std::set<int> listed = manPageStatuses(readText(path));
  EXPECT_EQ(listed, (std::set<int>{0, 2}));
  test::TempDir dir;
  dir.write("bad.dat", "1\n2\nabc\n");
  dir.write("t.table", "  0.0000000E+00   1.000000    \r\n");
  const std::vector<std::vector<std::string>> runs = {
      {"--version"},
      {"--lags", "9:2", "t.table"},
      {"gone.table"},
      {"--series", "bad.dat", "t.table"},
      {"--series", "gone.dat", "t.table"},
      {"--csv", "bad.dat", "--column", "1"},
  };
  std::set<int> seen;
  for (const std::vector<std::string>& args : runs) {
    const test::ChildResult r = test::runLagfit(dir.path(), args);
    EXPECT_EQ(listed.count(r.status), 1u) << args.front() << ": status " << r.status;
    seen.insert(r.status);
  }
  EXPECT_EQ(seen, listed);
}

}  // namespace
}  // namespace lagsf::lagfit
