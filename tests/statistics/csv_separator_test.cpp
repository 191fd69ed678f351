// Which separator a CSV file's first line chooses when it holds more than
// one kind: a tab before a semicolon, a semicolon before a comma, wherever
// on the line they stand, and none inside quotation marks. The choice shows
// in the fields: the wrong one splits the names and the rows elsewhere.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/csv_column.h"

namespace lagsf::stats {
namespace {

TEST(CsvSeparator, TheFirstLineChoosesTabThenSemicolonThenComma) {
  struct Case {
    const char* what;
    std::string text;
    std::string column;
    CsvSeparator separator;
    int number;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"semicolon after a comma in a name",
       "t;x,y\n1;2\n3;4\n",
       "x,y",
       CsvSeparator::kSemicolon,
       2,
       {2.0f, 4.0f}},
      {"semicolon before a comma in a name",
       "t,s;x\n1;2\n3;4\n",
       "x",
       CsvSeparator::kSemicolon,
       2,
       {2.0f, 4.0f}},
      {"one semicolon among many commas",
       "a,b,c;d,e,f\n5;6\n",
       "a,b,c",
       CsvSeparator::kSemicolon,
       1,
       {5.0f}},
      {"a tab before semicolons and commas",
       "t;u\tx,y\n1\t2\n",
       "x,y",
       CsvSeparator::kTab,
       2,
       {2.0f}},
      {"a semicolon only inside quotation marks",
       "\"t;u\",x\n1,2\n",
       "t;u",
       CsvSeparator::kComma,
       1,
       {1.0f}},
      {"a comma only inside quotation marks",
       "\"t,u\";x\n1;2\n",
       "x",
       CsvSeparator::kSemicolon,
       2,
       {2.0f}},
      {"a tab only inside quotation marks",
       "\"t\tu\";x,y\n1;2\n",
       "t\tu",
       CsvSeparator::kSemicolon,
       1,
       {1.0f}},
      {"a semicolon on a later line does not count",
       "t,x\n\"a;b\",2\n",
       "x",
       CsvSeparator::kComma,
       2,
       {2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CsvColumn got;
    try {
      got = parseCsvColumn(c.text, "d.csv", c.column);
    } catch (const Error& error) {
      ADD_FAILURE() << "refused: " << error.what();
      continue;
    }
    EXPECT_EQ(separatorName(got.separator), std::string(separatorName(c.separator)));
    EXPECT_TRUE(got.header);
    EXPECT_EQ(got.number, c.number);
    EXPECT_EQ(got.values, c.values);
  }
}

}  // namespace
}  // namespace lagsf::stats
