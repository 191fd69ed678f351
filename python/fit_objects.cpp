// fit's result as Python objects. See fit_objects.h.
#include "python/fit_objects.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "statistics/options.h"

namespace py = pybind11;

namespace lagsf::python {
namespace {

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {};
template <class T>
struct Vector : std::false_type {};
template <class T>
struct Vector<std::vector<T>> : std::true_type {};
template <class T>
struct Array : std::false_type {};
template <class T, std::size_t N>
struct Array<std::array<T, N>> : std::true_type {};

template <class T>
constexpr bool kSequence = Vector<T>::value || Array<T>::value;

// The type a field holds.
template <class F>
struct FieldType;
template <class S, class M>
struct FieldType<ResultField<S, M>> {
  using type = M;
};
template <class F>
using MemberOf = typename FieldType<std::remove_cvref_t<F>>::type;

// A text of the result: a table's name may be in another encoding than
// UTF-8, whose bad bytes then read as U+FFFD (as in the JSON text).
py::object text(const std::string& s) {
  PyObject* decoded = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(decoded);
}

// The attributes: each C++ value as it is (a NaN is nan, an empty optional
// None, a list a tuple), each struct an object of its class.
class Objects {
 public:
  Objects() : classes_(py::module_::import("lagsf._results")) {}

  template <class T>
  py::object of(const T& v) const {
    if constexpr (std::is_same_v<T, bool>) {
      return py::bool_(v);
    } else if constexpr (std::is_integral_v<T>) {
      return py::int_(v);
    } else if constexpr (std::is_same_v<T, double>) {
      return py::float_(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return text(v);
    } else if constexpr (Optional<T>::value) {
      return v ? of(*v) : py::none();
    } else if constexpr (kSequence<T>) {
      py::list items;
      for (const auto& e : v)
        items.append(of(e));
      return py::tuple(items);
    } else {
      return ofStruct(v);
    }
  }

  template <ResultStruct T>
  py::object ofStruct(const T& v) const {
    using Fields = ResultFields<T>;
    py::dict values;
    py::list ordered;
    forEachField<T>([&](const auto& field) {
      py::object value = of(v.*field.member);
      ordered.append(value);
      values[py::str(field.key())] = value;
    });
    if (Fields::asList && std::string(Fields::python).empty()) return py::tuple(ordered);
    return classes_.attr(Fields::python)(**values);
  }

  py::object classOf(const char* name) const { return classes_.attr(name); }

 private:
  py::module_ classes_;
};

// to_dict(): the JSON text's values, json.loads's way (a number that is not
// finite is None, a list a list, a struct a dict or its list of values),
// with the keys left out or null as the schema says.
template <class T>
py::object jsonValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return py::bool_(v);
  } else if constexpr (std::is_integral_v<T>) {
    return py::int_(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::isfinite(v) ? py::object(py::float_(v)) : py::none();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text(v);
  } else if constexpr (Optional<T>::value) {
    return v ? jsonValue(*v) : py::none();
  } else if constexpr (kSequence<T>) {
    py::list items;
    for (const auto& e : v)
      items.append(jsonValue(e));
    return items;
  } else {
    py::dict object;
    py::list list;
    forEachField<T>([&](const auto& field) {
      const auto& value = v.*field.member;
      bool empty = false;
      if constexpr (Optional<std::remove_cvref_t<decltype(value)>>::value) empty = !value;
      if constexpr (Vector<std::remove_cvref_t<decltype(value)>>::value) empty = value.empty();
      if (ResultFields<T>::asList) {
        list.append(jsonValue(value));
      } else if (field.whenEmpty == WhenEmpty::kNull || !empty) {
        object[py::str(field.key())] = jsonValue(value);
      } else if (field.whenEmpty == WhenEmpty::kNullList) {
        object[py::str(field.key())] = py::none();
      }
    });
    if (ResultFields<T>::asList) return list;
    return object;
  }
}

// The annotation of a field of type T.
template <class T>
std::string annotation() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T>) {
    return "int";
  } else if constexpr (std::is_same_v<T, double>) {
    return "float";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "str";
  } else if constexpr (Optional<T>::value) {
    return "Optional[" + annotation<typename T::value_type>() + "]";
  } else if constexpr (Vector<T>::value) {
    return "Tuple[" + annotation<typename T::value_type>() + ", ...]";
  } else if constexpr (Array<T>::value) {
    std::string out = "Tuple[";
    for (std::size_t i = 0; i < std::tuple_size_v<T>; ++i)
      out += (i > 0 ? ", " : "") + annotation<typename T::value_type>();
    return out + "]";
  } else if constexpr (ResultFields<T>::python[0] == '\0') {
    std::string out;
    forEachField<T>([&](const auto& field) {
      out += (out.empty() ? "Tuple[" : ", ") + annotation<MemberOf<decltype(field)>>();
    });
    return out + "]";
  } else {
    return ResultFields<T>::python;
  }
}

// Adds the class of T, after those of the structs it holds, unless `named`
// holds it already.
template <class T>
void addClass(py::list& classes, std::set<std::string>& named) {
  if constexpr (Optional<T>::value || kSequence<T>) {
    addClass<typename T::value_type>(classes, named);
  } else if constexpr (ResultStruct<T>) {
    using Fields = ResultFields<T>;
    py::list fields;
    forEachField<T>([&](const auto& field) {
      using Member = MemberOf<decltype(field)>;
      addClass<Member>(classes, named);
      py::dict f;
      f["key"] = field.key();
      f["type"] = annotation<Member>();
      f["unit"] = field.unit;
      f["meaning"] = field.meaning;
      f["repr"] = !std::is_same_v<Member, std::vector<double>>;
      fields.append(f);
    });
    const std::string name = Fields::python;
    if (name.empty() || !named.insert(name).second) return;
    py::dict c;
    c["name"] = name;
    c["about"] = Fields::about;
    c["list"] = Fields::asList;
    c["root"] = std::is_same_v<T, FitResult>;
    c["fields"] = fields;
    classes.append(c);
  }
}

// Python's keyword for an option of the option table: its FitOptions field
// but where Python's keyword is another.
std::string keyword(std::string_view flag) {
  const stats::OptionRule* rule = stats::findOptionRule(flag);
  std::string field = rule != nullptr ? rule->field : std::string(flag);
  if (field == "signedOrders") return "signed";
  if (field == "integralScale") return "integral_scale";
  return field;
}

}  // namespace

py::object resultObject(const FitResult& result) {
  const Objects objects;
  py::dict values;
  forEachField<FitResult>(
      [&](const auto& field) { values[py::str(field.key())] = objects.of(result.*field.member); });
  values["_json"] = jsonValue(result);
  values["_text"] = text(result.text);
  return objects.classOf(ResultFields<FitResult>::python)(**values);
}

py::list resultSchema() {
  py::list classes;
  std::set<std::string> named;
  addClass<FitResult>(classes, named);
  return classes;
}

const stats::Words& pythonWords() {
  static const stats::Words words{stats::Words::Syntax::kKeywords, keyword};
  return words;
}

}  // namespace lagsf::python
