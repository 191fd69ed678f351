// A result's fields against a JSON value, field by field through the
// schema's field lists: where the JSON text and the C++ struct differ.
#pragma once

#include <lagsf/lagsf.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace lagsf::test {

using Json = nlohmann::json;

// The path of the first field whose JSON is not `value`'s ("crossover.ci[1]"),
// or "" when every field agrees.
template <class T>
std::string differenceOf(const T& value, const Json& json, const std::string& path = "");

namespace walk {

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {};

// Tells whether a field counts as empty for the WhenEmpty rules. The optional case needs its own
// branch: std::optional has no empty(), so it would otherwise fall through to false. Numbers,
// flags and plain structs never count as empty.
template <class T>
bool holdsNothing(const T& v) {
  if constexpr (Optional<T>::value) {
    return !v;
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

template <class List>
std::string listDifference(const List& v, const Json& json, const std::string& path) {
  // The size is compared first so that json[i] below stays within the array.
  if (!json.is_array() || json.size() != v.size()) return path + " (size)";
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::string d = differenceOf(v[i], json[i], path + "[" + std::to_string(i) + "]");
    if (!d.empty()) return d;
  }
  return "";
}

}  // namespace walk

template <class T>
std::string differenceOf(const T& v, const Json& json, const std::string& path) {
  // bool has to come before the integral branch, since std::is_integral_v<bool> is true and a flag
  // would then be looked for as a number.
  if constexpr (std::is_same_v<T, bool>) {
    return json.is_boolean() && json.get<bool>() == v ? "" : path;
  } else if constexpr (std::is_integral_v<T>) {
    return json.is_number_integer() && json.get<T>() == v ? "" : path;
  } else if constexpr (std::is_same_v<T, double>) {
    // A number that is not finite is null.
    if (!std::isfinite(v)) return json.is_null() ? "" : path;
    // Compared exactly, so the text must carry enough digits to give the same double back.
    return json.is_number() && json.get<double>() == v ? "" : path;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return json.is_string() && json.get<std::string>() == v ? "" : path;
  } else if constexpr (walk::Optional<T>::value) {
    if (!v) return json.is_null() ? "" : path + " (null)";
    // An optional adds no level to the JSON, so the path stays as it is.
    return differenceOf(*v, json, path);
  } else if constexpr (requires {
                         v.size();
                         v[0];
                       }) {
    return walk::listDifference(v, json, path);
  } else if constexpr (ResultFields<T>::asList) {
    std::string d;
    std::size_t i = 0;
    if (!json.is_array()) return path + " (a list)";
    forEachField<T>([&](const auto& field) {
      if (d.empty()) {
        // Fields are matched by position, with the key only naming the place in the path. With
        // three fields and two elements, the third has i = 2 and is reported as a size difference;
        // a fourth element is caught after the loop.
        d = i < json.size() ? differenceOf(v.*field.member, json[i], path + "[" + field.key() + "]")
                            : path + " (size)";
      }
      ++i;
    });
    return d.empty() && i != json.size() ? path + " (size)" : d;
  } else {
    if (!json.is_object()) return path + " (an object)";
    std::string d;
    std::size_t keys = 0;
    forEachField<T>([&](const auto& field) {
      const std::string key = field.key();
      const std::string at = path.empty() ? key : path + "." + key;
      const auto& member = v.*field.member;
      // This leaves only the current field's visit; the remaining fields are still visited, but
      // the first difference is kept.
      if (!d.empty()) return;
      if (!json.contains(key)) {
        // Only an empty optional of a field that is then left out is missing.
        if (!(field.whenEmpty == WhenEmpty::kLeftOut && walk::holdsNothing(member)))
          d = at + " (missing)";
        return;
      }
      ++keys;
      if (field.whenEmpty == WhenEmpty::kLeftOut && walk::holdsNothing(member)) {
        d = at + " (should be left out)";
      } else if (field.whenEmpty == WhenEmpty::kNullList && walk::holdsNothing(member)) {
        // An empty list under this rule must be null, which listDifference would reject as not
        // being an array.
        if (!json[key].is_null()) d = at + " (null)";
      } else {
        d = differenceOf(member, json[key], at);
      }
    });
    // keys counts the fields found in the object, so a larger object holds a key that no field
    // has: two found in an object of three gives "(other keys)". The count is complete only when
    // no difference stopped it early.
    if (d.empty() && keys != json.size()) return (path.empty() ? "" : path + ".") + "(other keys)";
    return d;
  }
}

}  // namespace lagsf::test
