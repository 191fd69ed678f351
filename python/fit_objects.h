// fit's result as Python objects, made by walking the result's schema
// (package/lagsf/fit.h): the classes of lagsf._results (generated from the
// same schema by python/generate_results.py), each attribute the C++
// field's value, and the dict of to_dict(), what lagfit --json gives, from
// the same walk. Also the schema itself, for the generator, and the words
// Python's messages name options in (its keywords).
#pragma once

#include <pybind11/pybind11.h>

#include "package/lagsf/fit.h"
#include "statistics/message.h"

namespace lagsf::python {

// A lagsf.FitResult for `result`, its dict (to_dict()) held beside it.
pybind11::object resultObject(const FitResult& result);

// Every class of the result, those it holds before it, each as a dict:
// name (the Python class; "" for a pair held as a tuple), about, list (a
// JSON list rather than an object), root (FitResult), and fields, each a
// dict of key, type (its annotation: "Optional[Interval]"), unit, meaning
// and repr (shown by repr(); per-lag lists are not).
pybind11::list resultSchema();

// Python's words: each option by its keyword ("signed", "integral_scale"),
// values as Python literals ("lags=(300, 10)", "lags='auto'").
const stats::Words& pythonWords();

}  // namespace lagsf::python
