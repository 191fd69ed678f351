// fitLagSums through the package's header: its JSON text is lagfit --json's
// on the table the real lagsf writes for the same series, its refusals are
// exceptions with whole messages, and it leaves the caller's state as found.
#include <gtest/gtest.h>

#include <lagsf/lagsf.h>
#include <nlohmann/json.hpp>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/package/result_walk.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace lagsf {
namespace {

// A random walk of 2,000 points as a series file, the table lagsf writes for
// it, and the values and sums as a library user gets them from the file.
class FitOnTable : public ::testing::Test {
 protected:
  // The literal "2000" in the lagsf answers below, the points of several cases and the numbers in
  // some expected messages (2000 values, 1999 increments) are written out by hand, so they must
  // change together with this constant.
  static constexpr int kPoints = 2000;

  // googletest runs this once before the first test of the suite, so the tests share one walk and
  // one run of lagsf. An ASSERT that fails here returns at once and leaves the pointers that are
  // not yet set at null.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    // The engine's output is fixed by the C++ standard, but the distribution's algorithm is not,
    // so another standard library may give another walk. The comparisons with lagfit allow for
    // that: they run both sides on the same walk and hold no stored results.
    std::mt19937 random(11);
    std::normal_distribution<float> step(0.0f, 1.0f);
    std::string text;
    float position = 0.0f;
    for (int i = 0; i < kPoints; ++i) {
      position += step(random);
      char line[32];
      // Nine significant digits are enough for a float to come back from text with the same bits.
      // The longest form, such as -1.23456789e-38, takes 15 characters, so 32 leave room for the
      // newline and the terminator.
      std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(position));
      text += line;
    }
    dir_->write("walk.dat", text);
    // The input answers lagsf with the series file, the number of points and the table to write.
    // The names are relative, so they depend on the directory that is passed with them.
    const test::ChildResult run = test::runLagsf(dir_->path(), "walk.dat\n2000\nwalk.table\n");
    ASSERT_EQ(run.status, 0) << run.err;

    // The values are read back from the file rather than kept from the loop, so that the library
    // starts from the same text as lagsf did.
    const SeriesRead read = readSeriesFile(dir_->file("walk.dat"));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.values.size(), static_cast<std::size_t>(kPoints));
    series_ = new std::vector<float>(read.values);
    // sums[i] belongs to lag i + 1, so a thousand zeros cover lags 1 to 1000, the most a table
    // holds. They start at zero because addLagSums is handed them to add to.
    sums_ = new std::vector<float>(1000, 0.0f);
    addLagSums(*series_, *sums_);
  }
  // Deleting a null pointer does nothing, so this also works after a set-up that stopped at an
  // early ASSERT.
  static void TearDownTestSuite() {
    delete sums_;
    delete series_;
    delete dir_;
  }

  // Runs lagfit with --json first, then the case's options, then the table as the last argument. A
  // failed run is reported with EXPECT because ASSERT can't be used in a function that returns a
  // value; whatever was printed is still returned, and the caller's comparison judges it.
  static std::string lagfitJson(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("walk.table");
    const test::ChildResult run = test::runLagfit(dir_->path(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // These are pointers so that set-up and tear-down decide when the objects live. The tests share
  // them, so a test that needs changed values copies them first and leaves these alone.
  static test::TempDir* dir_;
  static std::vector<float>* series_;
  static std::vector<float>* sums_;
};

// Starting at null is what lets tear-down run after an incomplete set-up.
test::TempDir* FitOnTable::dir_ = nullptr;
std::vector<float>* FitOnTable::series_ = nullptr;
std::vector<float>* FitOnTable::sums_ = nullptr;

// One request spelled twice: as lagfit's arguments and as a function that fills FitOptions. The
// two must ask for the same thing, or the JSON texts differ for a reason that has nothing to do
// with the library.
struct SameAsLagfitCase {
  const char* what;
  std::vector<std::string> lagfitOptions;  // "SERIES" stands for the series file
  // The series comes in as a view, which the function may store in options.series without copying;
  // it stays valid because the fixture owns the values for the whole suite.
  std::function<void(FitOptions&, std::span<const float>)> set;
};

// The expected text is what lagfit prints during the test, not a stored one. Comparing whole
// strings also catches a change in key order or in the digits of a number, which comparing parsed
// JSON could miss.
TEST_F(FitOnTable, JsonIsLagfitsOnTheProgramsTable) {
  const std::vector<SameAsLagfitCase> cases = {
      {"no series length", {}, [](FitOptions&, std::span<const float>) {}},
      {"parametric interval, range, weights, resamples, seed",
       {"--points", "2000", "--lags", "5:80", "--weights", "log", "--resamples", "30", "--seed",
        "9"},
       [](FitOptions& o, std::span<const float>) {
         // The range 5:80 on the command line becomes the pair of first and last lag.
         o.points = 2000;
         o.lags = FitLagRange{5, 80};
         o.weights = FitWeights::kLog;
         o.resamples = 30;
         o.seed = 9;
       }},
      {"block bootstrap of the series",
       {"--series", "SERIES", "--interval", "block", "--block", "40", "--resamples", "20"},
       [](FitOptions& o, std::span<const float> x) {
         // No points are set here or in --points: the series itself supplies the length the
         // bootstrap needs.
         o.series = x;
         o.interval = FitIntervalKind::kBlock;
         o.block = 40;
         o.resamples = 20;
       }},
      // A whole and a fractional order over a range of its own: the orders'
      // exponents, intermittency and test come from the series, lagfit's
      // own stream of seeds included.
      {"orders of the series",
       {"--series", "SERIES", "--orders", "1,2.5,3,4", "--lags", "2:60", "--resamples", "20",
        "--seed", "5"},
       [](FitOptions& o, std::span<const float> x) {
         o.series = x;
         o.orders = {1, 2.5, 3, 4};
         o.lags = FitLagRange{2, 60};
         o.resamples = 20;
         o.seed = 5;
       }},
      // Extended self-similarity, the signed odd orders and walks of an
      // integral scale of their own.
      {"ess, signed orders and the integral scale",
       {"--series", "SERIES", "--orders", "3,1,2", "--ess", "--signed", "--integral-scale", "400",
        "--resamples", "20"},
       [](FitOptions& o, std::span<const float> x) {
         // The orders are asked as 3, 1, 2 on both sides on purpose. Results keep the order of the
         // request, so sorting one of the two lists would make the texts differ. The 3 among them
         // is also what ess needs.
         o.series = x;
         o.orders = {3, 1, 2};
         o.ess = true;
         o.signedOrders = true;
         o.integralScale = 400;
         o.resamples = 20;
       }},
      // The checks of the series (volatility, spikes, tails, the floor, the
      // noise and the cycle against 200 resamples, their levels' least),
      // and the profile, whose walk is smooth.
      {"the checks of the series",
       {"--series", "SERIES", "--resamples", "200"},
       [](FitOptions& o, std::span<const float> x) {
         o.series = x;
         o.resamples = 200;
       }},
      {"the profile",
       {"--series", "SERIES", "--profile", "--resamples", "20"},
       [](FitOptions& o, std::span<const float> x) {
         o.series = x;
         o.profile = true;
         o.resamples = 20;
       }},
      {"the scaling range found",
       {"--points", "2000", "--lags", "auto", "--resamples", "20"},
       [](FitOptions& o, std::span<const float>) {
         // The search covers lags 1 to N/20, here 2000 / 20 = 100, and the line check behind it
         // needs at least 19 resamples, so 20 is just enough.
         o.points = 2000;
         o.autoLags = true;
         o.resamples = 20;
       }},
  };
  for (const SameAsLagfitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases are const and the file's path is known only at run time, so the placeholder is
    // replaced in a copy.
    std::vector<std::string> args = c.lagfitOptions;
    for (std::string& a : args)
      if (a == "SERIES") a = dir_->file("walk.dat");
    FitOptions options;
    // The library gets bare sums with no file behind them, so the table's name is given by hand to
    // match the one lagfit is called with.
    options.name = "walk.table";
    c.set(options, *series_);
    // These sums come straight from addLagSums, while lagfit reads its own from the table lagsf
    // wrote. Equal texts therefore show that both routes lead to the same fit.
    const FitResult result = fitLagSums(*sums_, options);
    EXPECT_EQ(result.json, lagfitJson(args));
    // The struct says what the text says, field for field.
    EXPECT_EQ(test::differenceOf(result, nlohmann::json::parse(result.json)), "");
    // The sums are of squared differences, so their slope against the lag is twice the Hurst
    // exponent: a slope of 1 gives 0.5. Halving a double is exact in this range, which is why
    // plain equality holds.
    EXPECT_EQ(result.hurst, result.slope / 2);
    // An interval is present exactly when its kind is something other than "none".
    EXPECT_EQ(result.hurstCi.has_value(), result.interval != "none");
    EXPECT_NE(result.json.find("\"interval\":\"" + result.interval + "\""), std::string::npos);
  }
}

// The struct's orders, intermittency and test are the JSON text's numbers,
// field for field (the text holds each double to its last bit).
TEST_F(FitOnTable, OrdersInTheStructAreThoseOfTheJsonText) {
  // This one options object serves three fits in turn: orders alone, orders with the extra
  // switches, and no orders at all. What one stage sets must be undone before the next if it no
  // longer applies.
  FitOptions options;
  options.series = std::span<const float>(*series_);
  options.orders = {4, 1, 2, 3};  // in the order asked, not sorted
  options.resamples = 20;
  const FitResult result = fitLagSums(*sums_, options);
  const nlohmann::json json = nlohmann::json::parse(result.json);
  // JSON has no NaN, so the text says null where the struct holds NaN. NaN is unequal even to
  // itself and needs isnan; other values are compared exactly, with no tolerance.
  const auto same = [](double value, const nlohmann::json& text) {
    return text.is_null() ? std::isnan(value) : value == text.get<double>();
  };
  // Null in the text must go with an empty optional. When the text has a pair and the optional is
  // empty, the && stops before ci is dereferenced and the result is false.
  const auto sameInterval = [](const std::optional<ConfidenceInterval>& ci,
                               const nlohmann::json& text) {
    if (text.is_null()) return !ci.has_value();
    return ci && ci->low == text[0].get<double>() && ci->high == text[1].get<double>();
  };
  // Both sizes are asserted, not just expected, because the loop below indexes the two lists side
  // by side.
  ASSERT_EQ(result.orders.size(), 4u);
  ASSERT_EQ(json["orders"].size(), 4u);
  for (std::size_t i = 0; i < result.orders.size(); ++i) {
    SCOPED_TRACE(i);
    const FitOrder& o = result.orders[i];
    const nlohmann::json& j = json["orders"][i];
    // This compares with the request, which shows that the order asked is kept; the next line
    // compares the same field with the text.
    EXPECT_EQ(o.q, options.orders[i]);
    EXPECT_TRUE(same(o.q, j["q"]));
    EXPECT_TRUE(same(o.zeta, j["zeta"]));
    EXPECT_TRUE(same(o.h, j["h"]));
    EXPECT_TRUE(sameInterval(o.zetaCi, j["zeta_ci"]));
    // The interval must be known to exist before the next line dereferences it. That line also
    // refuses an interval of zero width.
    ASSERT_TRUE(o.zetaCi.has_value());
    EXPECT_LT(o.zetaCi->low, o.zetaCi->high);
    EXPECT_EQ(o.fitted, j["fitted"].get<bool>());
    EXPECT_EQ(o.momentMayBeInfinite, j["moment_may_be_infinite"].get<bool>());
  }
  // A Gaussian walk: zeta(q) near q / 2.
  EXPECT_NEAR(result.orders[2].zeta, 1.0, 0.2);
  // Both optionals are dereferenced from here on, so the test has to stop if either is empty.
  ASSERT_TRUE(result.intermittency && result.multifractal);
  const nlohmann::json& in = json["intermittency"];
  EXPECT_TRUE(same(result.intermittency->lambda2, in["lambda2"]));
  EXPECT_TRUE(sameInterval(result.intermittency->lambda2Ci, in["ci"]));
  EXPECT_TRUE(same(result.intermittency->logNormalH, in["log_normal_h"]));
  EXPECT_EQ(result.intermittency->lags.first, in["lags"][0].get<int>());
  EXPECT_EQ(result.intermittency->lags.last, in["lags"][1].get<int>());
  // The intermittency fit must end at the same lag as the fit of the sums themselves.
  EXPECT_EQ(result.intermittency->lags.last, result.lastLag);
  const nlohmann::json& mf = json["multifractal"];
  EXPECT_TRUE(same(result.multifractal->pValue, mf["p_value"]));
  // Zero is refused as a p-value even though only 20 resamples stand behind it.
  EXPECT_GT(result.multifractal->pValue, 0.0);
  EXPECT_TRUE(same(result.multifractal->hurst, mf["hurst"]));
  EXPECT_TRUE(same(result.multifractal->tailIndex, mf["tail_index"]));
  EXPECT_EQ(result.multifractal->resamplesFbm, mf["resamples_fbm"].get<int>());
  EXPECT_EQ(result.multifractal->resamplesMrw, mf["resamples_mrw"].get<int>());
  EXPECT_EQ(result.multifractal->heavyTails, mf["heavy_tails"].get<bool>());

  // With ess, signedOrders and integralScale: the text's new keys, field for
  // field.
  options.ess = true;
  // These switches are accepted only with suitable orders: ess needs a 3 among them and the signed
  // means an odd whole order. The list 4, 1, 2, 3 set above meets both.
  options.signedOrders = true;
  options.integralScale = 700;
  const FitResult more = fitLagSums(*sums_, options);
  const nlohmann::json extra = nlohmann::json::parse(more.json);
  for (std::size_t i = 0; i < more.orders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(more.orders[i].ess, extra["orders"][i]["ess"]));
    EXPECT_TRUE(sameInterval(more.orders[i].essCi, extra["orders"][i]["ess_ci"]));
    // The first fit, made without ess, must show the fields as unset: NaN for the value and no
    // interval.
    EXPECT_TRUE(std::isnan(result.orders[i].ess) && !result.orders[i].essCi);
  }
  // The scale that was asked for is reported back. In the first fit none was given, and the series
  // length stands in for it.
  EXPECT_EQ(more.intermittency->integralScale, 700.0);
  EXPECT_EQ(result.intermittency->integralScale, 2000.0);  // N
  ASSERT_EQ(more.signedOrders.size(), 2u);                 // orders 1 and 3, in the order asked
  for (std::size_t i = 0; i < 2; ++i) {
    const FitSignedOrder& s = more.signedOrders[i];
    const nlohmann::json& j = extra["signed_orders"][i];
    // Of 4, 1, 2, 3 the even orders drop out, and what remains keeps its place in the request: 1,
    // then 3.
    EXPECT_EQ(s.q, i == 0 ? 1.0 : 3.0);
    EXPECT_EQ(s.sign, j["sign"].get<int>());
    EXPECT_TRUE(same(s.zeta, j["zeta"]));
    EXPECT_TRUE(same(s.share, j["share"]));
    EXPECT_TRUE(same(s.asymmetry, j["asymmetry"]));
    EXPECT_EQ(s.lags, j["lags"].get<int>());
  }
  EXPECT_TRUE(result.signedOrders.empty());
  // ess, the signed orders and the integral scale are refused when there are no orders, so they
  // must be withdrawn before the orders are cleared, or the last fit would throw.
  options.ess = options.signedOrders = false;
  // The scale is emptied rather than set to 0, because 0 counts as a given value and is out of
  // range.
  options.integralScale.reset();

  // Without orders the three are absent, as the text's nulls say.
  options.orders.clear();
  // The series is still set for this fit, so the absent results come from the missing orders and
  // not from missing data.
  const FitResult plain = fitLagSums(*sums_, options);
  EXPECT_TRUE(plain.orders.empty());
  EXPECT_FALSE(plain.intermittency || plain.multifractal);
  // Searching for the three keys as one string also fixes their order and that they stand next to
  // each other.
  EXPECT_NE(plain.json.find("\"orders\":null,\"intermittency\":null,\"multifractal\":null"),
            std::string::npos);
}

// Messages are compared whole, so a change of wording in the library has to be made here too. Each
// case starts from default options and a fresh copy of the good sums and spoils them in its own
// way.
TEST_F(FitOnTable, RefusalsAreFitErrorsWithTheWholeMessage) {
  struct Case {
    const char* what;
    // Sets options, changes the sums or fills a series of its own (`keep`).
    std::function<void(FitOptions&, std::vector<float>& sums, std::vector<float>& keep)> set;
    std::string message;
  };
  // Twice the walk: every sum four times as large.
  std::vector<float> other = *series_;
  for (float& v : other)
    v *= 2.0f;
  // The points value 4294967298 is 2^32 + 2. Cut to 32 bits it would become 2, the smallest length
  // allowed, so the refusal shows that the range is checked on the full 64-bit number.
  const std::vector<Case> cases = {
      {"block interval without the series",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         o.interval = FitIntervalKind::kBlock;
       },
       "interval='block': the block bootstrap resamples the series; give series too"},
      {"parametric interval without N",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         o.interval = FitIntervalKind::kParametric;
       },
       "interval='parametric': the parametric bootstrap needs the series length; give points "
       "or series too"},
      {"resamples without N",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) { o.resamples = 50; },
       "resamples: the bootstrap needs the series length; give points or series too"},
      {"seed without N",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) { o.seed = 3; },
       "seed: the bootstrap needs the series length; give points or series too"},
      {"block without the block interval",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // With points given, a missing length can't be the reason for the refusal; what remains
         // is a block length without the block interval.
         o.points = 2000;
         o.block = 10;
       },
       "block: a block length is for the block bootstrap; give interval='block' and series too"},
      {"points below 2",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) { o.points = 1; },
       "points must be from 2 to 2147483647, not 1"},
      {"points past an int, not cut",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) { o.points = 4294967298; },
       "points must be from 2 to 2147483647, not 4294967298"},
      {"resamples out of range",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // The length is given, so the fault lies in resamples alone; 9 is the last value below
         // the lower limit of 10.
         o.points = 2000;
         o.resamples = 9;
       },
       "resamples must be from 10 to 100000, not 9"},
      {"negative seed",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         o.points = 2000;
         o.seed = -1;
       },
       "seed must be from 0 to 9223372036854775807, not -1"},
      {"series with a NaN",
       [](FitOptions& o, std::vector<float>&, std::vector<float>& keep) {
         // options.series only views the values, so they are placed in keep, which the loop below
         // owns until after the call. The view is taken after the copy because assigning to keep
         // can move its storage.
         keep = *series_;
         keep[7] = NAN;
         o.series = keep;
       },
       "series[7] is not a finite number in single precision"},
      {"sums with a NaN",
       [](FitOptions&, std::vector<float>& sums, std::vector<float>&) { sums[5] = NAN; },
       "sums[5] (lag 6) is NaN and has no logarithm"},
      {"a negative sum",
       [](FitOptions&, std::vector<float>& sums, std::vector<float>&) { sums[0] = -1.0f; },
       "sums[0] (lag 1) is negative and has no logarithm"},
      {"a sum past lag 1000",
       [](FitOptions&, std::vector<float>& sums, std::vector<float>&) {
         // The new entry has index 1000 and so belongs to lag 1001. It repeats the last sum, which
         // is not zero; the message speaks of a nonzero sum past the limit.
         sums.push_back(sums.back());
       },
       "sums has a nonzero sum for lag 1001; a table holds at most 1000 lags (pass the first "
       "1000 sums)"},
      {"no line to fit",
       [](FitOptions&, std::vector<float>& sums, std::vector<float>&) { sums.assign(1000, 0.0f); },
       "sums: the first sum is zero (a constant series, or fewer than 2 values): the table has "
       "no line to fit"},
      {"too few values in the series",
       [](FitOptions& o, std::vector<float>&, std::vector<float>& keep) {
         // A series of 500 values has no pair further apart than 499, so it can't be the source of
         // a sum for lag 1000.
         keep.assign(series_->begin(), series_->begin() + 500);
         o.series = keep;
       },
       "series: it holds 500 values, but walk.table has a sum for lag 1000"},
      {"orders without the series",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // The length alone is not enough for the orders, which are formed from the values
         // themselves.
         o.points = 2000;
         o.orders = {1, 2};
       },
       "orders: the structure functions of every order are formed from the series; give series "
       "too"},
      {"an order above 8",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // The 9 stands second in the list, and the message names it by its index, orders[1].
         o.series = std::span<const float>(*series_);
         o.orders = {1, 9};
       },
       "orders[1] must be from 0.01 to 8, not 9"},
      {"an order of 0",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) { o.orders = {0}; },
       "orders[0] must be from 0.01 to 8, not 0"},
      {"a NaN order",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // NaN is neither below 0.01 nor above 8, so a check that asked only those two questions
         // would accept it.
         o.orders = {2, NAN};
       },
       "orders[1] must be from 0.01 to 8, not nan"},
      {"an order twice",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // The message points at the repeat, index 2, and not at the first 0.5 at index 0.
         o.series = std::span<const float>(*series_);
         o.orders = {0.5, 2, 0.5};
       },
       "orders[2]: 0.5 is given twice; give each order once"},
      {"ess without the orders",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         o.series = std::span<const float>(*series_);
         o.ess = true;
       },
       "ess: extended self-similarity compares the structure functions of the orders; give "
       "orders too"},
      {"ess without the third order",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         o.series = std::span<const float>(*series_);
         o.orders = {1, 2, 4};
         o.ess = true;
       },
       "ess: extended self-similarity takes each order against the third, and orders holds no "
       "3; give 3 among them"},
      {"signed means without an odd whole order",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // Neither order qualifies for a signed mean: 2 is even and 1.5 is not whole.
         o.series = std::span<const float>(*series_);
         o.orders = {2, 1.5};
         o.signedOrders = true;
       },
       "signedOrders: signed means are of odd whole orders (1, 3, 5, 7), and orders holds none; "
       "give one among them"},
      {"an integral scale without the orders",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         o.series = std::span<const float>(*series_);
         o.integralScale = 50;
       },
       "integralScale: the integral scale is of the walks behind the orders' intervals; give "
       "orders too"},
      {"an integral scale of 0",
       [](FitOptions& o, std::vector<float>&, std::vector<float>&) {
         // Orders are given, so the refusal is about the scale's own range and not about missing
         // orders.
         o.series = std::span<const float>(*series_);
         o.orders = {1, 2};
         o.integralScale = 0;
       },
       "integralScale must be from 1 to 1000000000, not 0"},
      {"a scaling range searched over too few lags, in the caller's words",
       [](FitOptions& o, std::vector<float>& sums, std::vector<float>&) {
         // With 150 points the search would end at lag 150 / 20 = 7, fewer than the 10 lags
         // required; 200 points give exactly 10. The sums from index 100 on are zeroed so that the
         // table ends at lag 100. Otherwise its sum for lag 1000 would contradict a series of 150
         // points.
         o.autoLags = true;
         o.points = 150;
         std::fill(sums.begin() + 100, sums.end(), 0.0f);
       },
       "walk.table: lags='auto' searches lags 1 to 7 (N/20, at most the table's last lag), too "
       "few to find a range in (at least 10, so N of 200 or more); give lags=(FIRST, LAST)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case may overwrite or extend the sums, so it works on a copy made for it. The copy and
    // keep outlive the call, which options.series relies on.
    std::vector<float> sums = *sums_;
    std::vector<float> keep;
    FitOptions options;
    options.name = "walk.table";
    c.set(options, sums, keep);
    try {
      fitLagSums(sums, options);
      ADD_FAILURE() << "accepted";
    } catch (const FitError& error) {
      // Only FitError is caught, so an exception of another type escapes to googletest and fails
      // the test.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // The range is named as a library caller gives it; lagfit's own refusals
  // keep its words (another series' sums).
  FitOptions options;
  options.lags = FitLagRange{300, 10};
  try {
    fitLagSums(*sums_, options);
    ADD_FAILURE() << "a reversed range was accepted";
  } catch (const FitError& error) {
    // rfind with position 0 looks for a match at the very start, so a result of 0 means the
    // message begins with this text. The rest of the sentence is checked in the next test.
    EXPECT_EQ(
        std::string(error.what()).rfind("lags=(300, 10): the range must hold at least 3 lags", 0),
        0u)
        << error.what();
  }
  // Resetting the options drops the reversed range and leaves the name at its default. That is why
  // the message below says "do not match sums" and not "do not match walk.table".
  options = {};
  options.series = std::span<const float>(other);
  try {
    fitLagSums(*sums_, options);
    ADD_FAILURE() << "another series was accepted";
  } catch (const FitError& error) {
    // The prefix stops after "lag 1" because the differing numbers follow. Doubling the walk makes
    // each squared difference four times as large, so the mismatch already shows at the first lag.
    EXPECT_EQ(std::string(error.what()).rfind("series: its lag sums do not match sums (lag 1 ", 0),
              0u)
        << error.what();
  }
}

// A refusal is written once and read in each caller's words: lagfit's
// command line names options by flag with the value as typed, the package
// by FitOptions' fields with the value as a literal. "@" stands for the
// numbers of a series' mismatch, the same in both.
TEST_F(FitOnTable, RefusalsReadInEachCallersWords) {
  // One refused request in both spellings, with the message expected from each side.
  struct Case {
    std::vector<std::string> args;  // lagfit's, before the table; "OTHER": another series
    std::function<void(FitOptions&)> set;
    std::string commandLine;
    std::string package;
  };
  // The doubled walk is needed twice, in memory for the library and as a file for lagfit. Nine
  // digits again carry the same floats across.
  std::vector<float> other = *series_;
  std::string text;
  for (float& v : other) {
    v *= 2.0f;
    char line[32];
    std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(v));
    text += line;
  }
  dir_->write("other.dat", text);
  // Both are views, so the vectors behind them must stay in place until the last case has run.
  const std::span<const float> x(*series_), twice(other);
  const std::string series = dir_->file("walk.dat");
  const std::string elsewhere = dir_->file("other.dat");
  const std::vector<Case> cases = {
      {{"--lags", "300:10"},
       [](FitOptions& o) {
         o.lags = FitLagRange{300, 10};
       },
       "--lags 300:10: the range must hold at least 3 lags, first below last (e.g. --lags 10:300)",
       "lags=(300, 10): the range must hold at least 3 lags, first below last (e.g. lags=(10, "
       "300))"},
      {{"--points", "500"},
       [](FitOptions& o) { o.points = 500; },
       "--points 500: walk.table has a sum for lag 1000, so its series has more points than that",
       "points=500: walk.table has a sum for lag 1000, so its series has more points than that"},
      {{"--lags", "auto"},
       [](FitOptions& o) { o.autoLags = true; },
       "--lags auto: the scaling range is found by the line check, which needs the series length; "
       "give --points N or --series FILE too",
       "lags='auto': the scaling range is found by the line check, which needs the series length; "
       "give points or series too"},
      {{"--lags", "auto", "--points", "2000", "--resamples", "10"},
       [](FitOptions& o) {
         // Ten resamples are within the general range of 10 to 100000, so it is the line check's
         // own minimum of 19 that refuses them.
         o.autoLags = true;
         o.points = 2000;
         o.resamples = 10;
       },
       "--lags auto: the line check ranks the curve among the resamples' curves and needs at least "
       "19 of them; give --resamples 19 or more (--resamples 10 given)",
       "lags='auto': the line check ranks the curve among the resamples' curves and needs at "
       "least 19 of them; give resamples=19 or more (resamples=10 given)"},
      {{"--interval", "block"},
       [](FitOptions& o) { o.interval = FitIntervalKind::kBlock; },
       "--interval block: the block bootstrap resamples the series; give --series FILE too",
       "interval='block': the block bootstrap resamples the series; give series too"},
      {{"--points", "2000", "--block", "10"},
       [](FitOptions& o) {
         o.points = 2000;
         o.block = 10;
       },
       "--block 10: a block length is for the block bootstrap; give --interval block --series "
       "FILE too",
       "block: a block length is for the block bootstrap; give interval='block' and series too"},
      {{"--seed", "3"},
       [](FitOptions& o) { o.seed = 3; },
       "--seed 3: the bootstrap needs the series length; give --points N or --series FILE too",
       "seed: the bootstrap needs the series length; give points or series too"},
      {{"--series", series, "--orders", "1,2,4", "--ess"},
       [&](FitOptions& o) {
         o.series = x;
         o.orders = {1, 2, 4};
         o.ess = true;
       },
       "--ess: extended self-similarity takes each order against the third, and --orders 1,2,4 "
       "lists no 3; give 3 among them (e.g. --orders 1,2,3,4 --ess)",
       "ess: extended self-similarity takes each order against the third, and orders holds no 3; "
       "give 3 among them"},
      {{"--series", series, "--orders", "2,4", "--signed"},
       [&](FitOptions& o) {
         o.series = x;
         o.orders = {2, 4};
         o.signedOrders = true;
       },
       "--signed: signed means are of odd whole orders (1, 3, 5, 7), and --orders 2,4 lists none; "
       "give one among them (e.g. --orders 1,2,3,4 --signed)",
       "signedOrders: signed means are of odd whole orders (1, 3, 5, 7), and orders holds none; "
       "give one among them"},
      {{"--series", series, "--integral-scale", "50"},
       [&](FitOptions& o) {
         o.series = x;
         o.integralScale = 50;
       },
       "--integral-scale 50: the integral scale is of the walks behind the orders' intervals; "
       "give --orders LIST too",
       "integralScale: the integral scale is of the walks behind the orders' intervals; give "
       "orders too"},
      {{"--points", "2000", "--orders", "1,2"},
       [](FitOptions& o) {
         o.points = 2000;
         o.orders = {1, 2};
       },
       "--orders 1,2: the structure functions of every order are formed from the series; give "
       "--series FILE or --csv FILE too",
       "orders: the structure functions of every order are formed from the series; give series "
       "too"},
      {{"--series", series, "--points", "3000"},
       [&](FitOptions& o) {
         o.series = x;
         o.points = 3000;
       },
       "--series " + series + ": it holds 2000 values, fewer than --points 3000",
       "series: it holds 2000 values, fewer than points=3000"},
      {{"--series", elsewhere},
       [&](FitOptions& o) { o.series = twice; },
       "--series " + elsewhere +
           ": its lag sums do not match walk.table (@); give the series the table was made from, "
           "and --points N if lagsf was given fewer points than the file holds",
       "series: its lag sums do not match walk.table (@); give the series the table was made "
       "from, and points if lagsf was given fewer points than the file holds"},
      {{"--series", elsewhere, "--points", "2000"},
       [&](FitOptions& o) {
         // The 2000 points match the file's length, yet the sums still disagree with the table.
         // Because points were given, the advice changes: it now questions that number as well.
         o.series = twice;
         o.points = 2000;
       },
       "--series " + elsewhere +
           ": its lag sums do not match walk.table (@); --points 2000 disagrees with the series "
           "and the table: give the number of points lagsf was given, or leave --points out",
       "series: its lag sums do not match walk.table (@); points=2000 disagrees with the series "
       "and the table: give the number of points lagsf was given, or leave points out"},
      {{"--series", series, "--interval", "block", "--block", "5000"},
       [&](FitOptions& o) {
         // A series of 2000 values has 1999 increments, and a block of length L can start at 1999
         // - L + 1 places. At 1998 that leaves two, at 1999 only one, which is why 1998 is the
         // largest length accepted.
         o.series = x;
         o.interval = FitIntervalKind::kBlock;
         o.block = 5000;
       },
       "--block 5000: the series' 1999 increments leave fewer than two places to start a block "
       "that long; give at most 1998 (e.g. --block 100)",
       "block=5000: the series' 1999 increments leave fewer than two places to start a block that "
       "long; give at most 1998 (e.g. block=100)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    std::vector<std::string> args = c.args;
    args.push_back("walk.table");
    const test::ChildResult run = test::runLagfit(dir_->path(), args);
    // lagfit reports a refused request by exit status 2, with its message on the error stream.
    EXPECT_EQ(run.status, 2);
    FitOptions options;
    options.name = "walk.table";
    c.set(options);
    // This text stays if the library accepts the request, so the comparison at the end of the loop
    // fails and says what happened.
    std::string said = "(accepted)";
    try {
      fitLagSums(*sums_, options);
    } catch (const FitError& error) {
      said = error.what();
    }
    // The numbers of a mismatch, from the command line's message.
    std::string numbers;
    // Takes what stands between the brackets. In "(lag 1 ab)" open is 0 and the closing bracket is
    // at 9, so 9 - 0 - 1 = 8 characters are copied from position 1: "lag 1 ab".
    const std::size_t open = run.err.find("(lag ");
    if (open != std::string::npos)
      numbers = run.err.substr(open + 1, run.err.find(')', open) - open - 1);
    // Works on its own copy of the expected text. Messages without "@" come back unchanged, so
    // numbers may stay empty for them. The numbers lagfit printed go into both expectations, so
    // the library has to quote the same ones.
    const auto filled = [&numbers](std::string s) {
      const std::size_t at = s.find('@');
      return at == std::string::npos ? s : s.replace(at, 1, numbers);
    };
    // The command line adds its own name in front and a newline at the end; the exception's
    // message has neither.
    EXPECT_EQ(run.err, "lagfit: " + filled(c.commandLine) + "\n");
    EXPECT_EQ(said, filled(c.package));
  }
}

// A callback that throws ends the fit with its own exception; the caller's
// floating-point settings come back either way, and the next fit (the
// one-at-a-time lock let go) gives the same result as one never interrupted.
// On one thread the callback hears of every resample in turn.
TEST_F(FitOnTable, ProgressCanStopAFitAndTheCallersSettingsComeBack) {
  // Stop is unrelated to FitError and std::exception, so EXPECT_THROW passes only if the fit lets
  // the callback's exception through as it is.
  struct Stop {};
  FitOptions options;
  options.points = 2000;
  options.resamples = 40;
  // With one thread, done can be expected to rise by one per call, which the callback checks.
  options.threads = 1;
  int calls = 0;
  options.progress = [&calls](int done, int total) {
    EXPECT_EQ(total, 40);
    // The counter is raised before the comparison, so the first call must report 1. The throw at 5
    // comes after the increment and leaves the counter at 5.
    EXPECT_EQ(done, ++calls);
    if (done == 5) throw Stop{};
  };
  // Upward rounding differs from the usual mode, so a fit that left its own setting behind would
  // be noticed. The change is asserted because the checks below mean nothing without it.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  EXPECT_THROW(fitLagSums(*sums_, options), Stop);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  // No further call may follow the one that threw.
  EXPECT_EQ(calls, 5);

  // An empty callback lets the same request run to its end; the other options are unchanged.
  options.progress = nullptr;
  const std::string upward = fitLagSums(*sums_, options).json;
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  // Nearest rounding is put back for the rest of the process and for the last fit. Its text must
  // equal the one made while the caller had upward rounding, so the caller's mode doesn't reach
  // the results.
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  EXPECT_EQ(upward, fitLagSums(*sums_, options).json);
}

}  // namespace
}  // namespace lagsf
