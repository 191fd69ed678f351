// Test support: the fixture of the tests that run lagfit as a user does, in
// a folder of their own that holds its tables and series.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/series.h"
#include "tests/support/tables.h"
#include "tests/support/temp_dir.h"

namespace lagsf::test {

class LagfitFolder : public ::testing::Test {
 protected:
  // lagfit with `args` in the folder, `input` on its standard input.
  ChildResult run(const std::vector<std::string>& args, const std::string& input = {}) const {
    ChildOptions options;
    options.input = input;
    return runLagfit(dir_.path(), args, options);
  }
  ChildResult run(const std::vector<std::string>& args, const ChildOptions& options) const {
    return runLagfit(dir_.path(), args, options);
  }

  // Writes the series (one value a line, nine digits) and the table lagsf
  // makes from it with all its points; gives the values as both programs
  // read them.
  std::vector<float> writeSeriesAndTable(const std::vector<double>& path, const std::string& series,
                                         const std::string& table) const {
    const WrittenSeries s = writtenSeries(path);
    dir_.write(series, s.text);
    dir_.write(table, tableOfSeries(s.values));
    return s.values;
  }

  TempDir dir_;
};

}  // namespace lagsf::test
