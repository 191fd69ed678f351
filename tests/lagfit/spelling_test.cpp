// Every whole number lagfit takes on its command line, as a user types it:
// decimal digits only, a leading zero decimal (never octal), the range
// checked on the value read, and anything else refused with the option, the
// value as typed and the range. A spelling that is accepted must give the
// same bytes (output and plot) as the plain decimal of its value.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

class Spelling : public test::LagfitFolder {
 protected:
  void SetUp() override {
    // A table of 300 lags: slope 1.2 with a wiggle, so that every N, range
    // and seed shows in the output.
    dir_.write("w.table", test::tableFromLnSums(test::wiggledLine()));
    // A random walk of 3000 values, one column with a header.
    std::string csv = "x\n";
    for (long level : test::wholeStepWalk(3000, 7))
      csv += std::to_string(level) + "\n";
    dir_.write("x.csv", csv);
  }
};

std::string shown(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args)
    s += "[" + a + "] ";
  return s;
}

// A spelling and the plain decimal of its value give the same run: the same
// output, the same error stream, the same plot. Where the old reading took
// a leading zero for octal, these runs differed (--points 03000 was 1536,
// --dpi 035 a 29-dpi PNG below the least 30, --seed 08 was refused).
TEST_F(Spelling, LeadingZerosAreDecimalForEveryWholeNumber) {
  struct Case {
    std::string flag, typed, plain;
    std::vector<std::string> rest;  // the other arguments of the run
  };
  const std::vector<std::string> table = {"--points", "3000", "w.table"};
  const std::vector<std::string> column = {"--csv", "x.csv", "--column", "x"};
  const std::vector<Case> cases = {
      {"--points", "03000", "3000", {"w.table"}},
      {"--points", "0000003000", "3000", {"w.table"}},
      {"--resamples", "010", "10", table},  // the least allowed, not 8
      {"--resamples", "0100", "100", table},
      {"--seed", "08", "8", table},
      {"--seed", "010", "10", table},
      {"--seed", "00", "0", table},
      {"--threads", "08", "8", table},
      {"--lags", "010:0100", "10:100", table},
      {"--block",
       "010",
       "10",
       {"--csv", "x.csv", "--column", "x", "--interval", "block", "--resamples", "20"}},
      {"--integral-scale",
       "0100",
       "100",
       {"--csv", "x.csv", "--column", "x", "--orders", "1,2", "--resamples", "10"}},
      {"--column", "01", "1", {"--csv", "x.csv"}},
      {"--dpi", "035", "35", {"--plot", "p.png", "w.table"}},
      {"--dpi", "0030", "30", {"--plot", "p.png", "w.table"}},
  };
  for (const Case& c : cases) {
    std::string outputs[2];
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args = {c.flag, i == 0 ? c.typed : c.plain};
      args.insert(args.end(), c.rest.begin(), c.rest.end());
      const ChildResult r = run(args);
      EXPECT_EQ(r.status, 0) << shown(args) << r.err;
      outputs[i] = r.out + "\n--- error stream\n" + r.err;
      if (dir_.exists("p.png")) {
        outputs[i] += "\n--- plot\n" + dir_.read("p.png");
        std::remove(dir_.file("p.png").c_str());
      }
    }
    EXPECT_EQ(outputs[0], outputs[1]) << c.flag << " " << c.typed << " against " << c.plain;
  }
  // The value read is the one a later message names.
  const ChildResult seed = run({"--seed", "010", "w.table"});
  EXPECT_EQ(seed.err,
            "lagfit: --seed 10: the bootstrap needs the series length; give --points N or "
            "--series FILE too\n");
  EXPECT_EQ(seed.status, 2);
}

// Every other spelling is refused by the one reader, for every option, with
// the value as typed (at most 40 bytes of it) and the range.
TEST_F(Spelling, AnythingButDecimalDigitsInTheRangeIsRefused) {
  struct Option {
    std::string flag;
    long long low, high;
    std::string example;
    std::vector<std::string> rest;
  };
  const std::vector<Option> options = {
      {"--points", 2, INT_MAX, "5000", {"w.table"}},
      {"--resamples", 10, 100000, "1000", {"--points", "3000", "w.table"}},
      {"--seed", 0, LLONG_MAX, "7", {"--points", "3000", "w.table"}},
      {"--block", 1, INT_MAX, "200", {"--csv", "x.csv", "--column", "x", "--interval", "block"}},
      {"--threads", 1, INT_MAX, "2", {"w.table"}},
      {"--integral-scale",
       1,
       1000000000,
       "500",
       {"--csv", "x.csv", "--column", "x", "--orders", "1,2"}},
      {"--dpi", 30, 2400, "600", {"--plot", "p.png", "w.table"}},
  };
  struct Spelled {
    std::string typed, inMessage;
  };
  const std::string longDigits(100, '9');
  for (const Option& o : options) {
    std::string below = std::to_string(o.low - 1), above = std::to_string(o.high);
    below.insert(below.begin(), '0');
    above.insert(above.begin(), '0');
    above.push_back('0');
    const std::vector<Spelled> spellings = {
        {"+10", "+10"},
        {"-0", "-0"},
        {"-1", "-1"},
        {" 10", " 10"},
        {"10 ", "10 "},
        {"0x10", "0x10"},
        {"0b10", "0b10"},
        {"1e3", "1e3"},
        {"10.0", "10.0"},
        {"1_000", "1_000"},
        {"\xEF\xBC\x91\xEF\xBC\x90", "\xEF\xBC\x91\xEF\xBC\x90"},  // full-width digits
        {"", "\"\""},
        {"99999999999999999999", "99999999999999999999"},  // past 64 bits
        {longDigits, "\"" + std::string(40, '9') + "...\" (100 bytes)"},
        // One past each end of the range, with a leading zero: the range is
        // that of the value read.
        {below, below},
        {above, above},
    };
    for (const Spelled& s : spellings) {
      if (o.low == 0 && s.typed == "0-1") continue;
      std::vector<std::string> args = {o.flag, s.typed};
      args.insert(args.end(), o.rest.begin(), o.rest.end());
      const ChildResult r = run(args);
      EXPECT_EQ(r.err, "lagfit: " + o.flag + " " + s.inMessage + ": give a whole number from " +
                           std::to_string(o.low) + " to " + std::to_string(o.high) + " (e.g. " +
                           o.flag + " " + o.example + ")\n")
          << shown(args);
      EXPECT_EQ(r.status, 2) << shown(args);
      EXPECT_EQ(r.out, "") << shown(args);
    }
  }
}

// The bounds of --lags and the number of --column are read by the same
// reader: a bound that is not decimal digits is a malformed range, one past
// 64 bits a lag past the last, and a column past 64 bits a column past the
// row.
TEST_F(Spelling, LagBoundsAndColumnNumbersAreReadAlike) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string form =
      ": give the first and the last lag as FIRST:LAST, or auto (e.g. --lags 10:300)\n";
  const std::vector<Case> cases = {
      {{"--lags", "+1:10", "w.table"}, "lagfit: --lags +1:10" + form},
      {{"--lags", "-1:10", "w.table"}, "lagfit: --lags -1:10" + form},
      {{"--lags", "1: 10", "w.table"}, "lagfit: --lags 1: 10" + form},
      {{"--lags", "0x1:10", "w.table"}, "lagfit: --lags 0x1:10" + form},
      {{"--lags", "1:1e2", "w.table"}, "lagfit: --lags 1:1e2" + form},
      {{"--lags", ":10", "w.table"}, "lagfit: --lags :10" + form},
      {{"--lags", "1:", "w.table"}, "lagfit: --lags 1:" + form},
      {{"--lags", "00:010", "w.table"},
       "lagfit: --lags 00:010: lags run from 1 to 1000 (e.g. --lags 10:300)\n"},
      {{"--lags", "99999999999999999999:5", "w.table"},
       "lagfit: --lags 99999999999999999999:5: lags run from 1 to 1000 (e.g. --lags 10:300)\n"},
      {{"--lags", "1:99999999999999999999", "w.table"},
       "lagfit: --lags 1:99999999999999999999: lags run from 1 to 1000 (e.g. --lags 10:300)\n"},
      {{"--csv", "x.csv", "--column", "00"},
       "lagfit: --column 00: x.csv has 1 column (separator: blanks); give 1 to 1\n"},
      {{"--csv", "x.csv", "--column", "99999999999999999999"},
       "lagfit: --column 99999999999999999999: x.csv has 1 column (separator: blanks); give 1 "
       "to 1\n"},
      // Not all digits: a name, which the header does not hold.
      {{"--csv", "x.csv", "--column", "+1"},
       "lagfit: --column +1: the header of x.csv has no such column (separator: blanks; "
       "columns \"x\")\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.err, c.err) << shown(c.args);
    EXPECT_EQ(r.status, 2) << shown(c.args);
  }
}

}  // namespace
}  // namespace lagsf::lagfit
