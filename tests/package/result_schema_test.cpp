// The result's schema: every key once in its struct and the member's own
// name, and the JSON text holding each field's value under its key, walked
// on a result whose every field holds a value of its own, and on an empty
// one (where the schema says what an empty field is).
#include <gtest/gtest.h>

#include <lagsf/lagsf.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "statistics/results.h"
#include "tests/package/result_walk.h"

namespace lagsf {
namespace {

// Fills every field with a value no other field holds: numbers counted up
// (every fifth one NaN, which the text writes as null), texts numbered,
// flags alternating, each optional engaged, each list of two.
class Filler {
 public:
  void fill(double& v) { v = ++count_ % 5 == 0 ? NAN : count_ + 0.5; }
  void fill(bool& v) { v = ++count_ % 2 == 0; }
  template <class T>
  requires std::is_integral_v<T>
  void fill(T& v) { v = static_cast<T>(++count_); }
  void fill(std::string& v) { v = "text " + std::to_string(++count_); }
  template <class T>
  void fill(std::optional<T>& v) {
    fill(v.emplace());
  }
  template <class T>
  void fill(std::vector<T>& v) {
    v.resize(2);
    for (T& e : v)
      fill(e);
  }
  template <class T, std::size_t N>
  void fill(std::array<T, N>& v) {
    for (T& e : v)
      fill(e);
  }
  template <ResultStruct T>
  void fill(T& v) {
    forEachField<T>([&](const auto& field) { fill(v.*field.member); });
  }

 private:
  int count_ = 0;
};

// An optional or a list: what it holds is a field's value too.
template <class T>
concept Holder = requires {
  typename T::value_type;
}
&&!std::is_same_v<T, std::string>;

// The keys of T and of every struct it holds, each struct's own.
template <class T>
void collectKeys(std::vector<std::vector<std::string>>& structs) {
  if constexpr (Holder<T>) {
    collectKeys<typename T::value_type>(structs);
  } else if constexpr (ResultStruct<T>) {
    std::vector<std::string> keys;
    forEachField<T>([&](const auto& field) {
      keys.push_back(field.key());
      collectKeys<std::remove_cvref_t<decltype(T{}.*field.member)>>(structs);
    });
    structs.push_back(keys);
  }
}

TEST(ResultSchema, EachKeyIsOnceInItsStructAndNamedAfterItsMember) {
  std::vector<std::vector<std::string>> structs;
  collectKeys<FitResult>(structs);
  ASSERT_GT(structs.size(), 15u);
  for (const std::vector<std::string>& keys : structs) {
    const std::set<std::string> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), keys.size()) << "a key twice among " << keys.front() << "...";
  }
  // A key is its member's name in snake case; the two that are not keep the
  // names lagfit's JSON and the package gave them first.
  std::vector<std::string> renamed;
  const auto check = [&](const auto& field) {
    if (field.renamed != nullptr) renamed.push_back(std::string(field.name) + " " + field.key());
  };
  forEachField<FitResult>(check);
  forEachField<FitIntermittency>(check);
  EXPECT_EQ(renamed, (std::vector<std::string>{"lagsFitted n_lags", "lambda2Ci ci"}));
}

TEST(ResultSchema, TheJsonTextHoldsEveryFieldUnderItsKey) {
  FitResult full;
  Filler().fill(full);
  const test::Json json = test::Json::parse(stats::jsonText(full));
  EXPECT_EQ(test::differenceOf(full, json), "");
  EXPECT_TRUE(json["crossover"]["other_slope_ci"].is_array());
  // A field moved to another's key is seen: every value is its own.
  FitResult moved = full;
  moved.crossover->otherSlopeCi = *moved.crossover->ci;
  // (Either end: the filler makes every fifth number NaN, which both may be.)
  EXPECT_EQ(test::differenceOf(moved, json).rfind("crossover.other_slope_ci[", 0), 0u);
}

TEST(ResultSchema, AnEmptyFieldIsNullEmptyOrLeftOutAsItsFieldSays) {
  const FitResult empty;
  const std::string text = stats::jsonText(empty);
  const test::Json json = test::Json::parse(text);
  EXPECT_EQ(test::differenceOf(empty, json), "");
  EXPECT_FALSE(json.contains("bootstrap") || json.contains("parametric"));
  EXPECT_TRUE(json["orders"].is_null() && json["signed_orders"].is_null());
  EXPECT_TRUE(json["warnings"].is_array() && json["warnings"].empty());
  EXPECT_TRUE(json["left_out"].is_array() && json["line_check"].is_null());
  // The keys in the field list's order.
  EXPECT_EQ(text.rfind("{\"table\":\"\",\"lags\":[1,0],\"n_lags\":0,\"left_out\":[],", 0), 0u);
  EXPECT_NE(text.find("\"warnings\":[],\"signed_orders\":null,\"profile\":false"),
            std::string::npos);
}

}  // namespace
}  // namespace lagsf
