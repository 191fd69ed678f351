// lagsf._core, the compiled part of the Python package lagsf: the program's
// lag sums, the structure functions of every order, the values of its
// table, a series file read by the program's rules and lagfit's fit. The
// package's __init__.py gives these their signatures, documentation and
// result objects; here every argument is checked and every failure becomes
// a Python exception.
//
// Must never: end the process or write to the console, hold the GIL while
// the sums or structure functions are formed or a file is read, wait
// without letting Python act on Ctrl-C, leave a thread of its own running
// when a call returns or raises, or leave the caller's floating-point
// settings changed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/lag_kernels.h"
#include "numeric/log_value.h"
#include "numeric/structure_functions.h"
#include "numeric/table_line.h"
#include "textio/list_field.h"
#include "textio/messages.h"
#include "textio/series_reader.h"
#if LAGSF_PYTHON_FIT
#include <optional>

#include "package/lagsf/fit.h"
#include "python/fit_objects.h"
#include "statistics/constants.h"
#include "statistics/options.h"
#include "statistics/sums_fit.h"
#include "statistics/table_reader.h"
#endif

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Distinct orders other than the whole orders 1 to 8 (each a pow per term)
// that one call of the structure functions takes.
constexpr std::size_t kMostOtherOrders = 16;

std::string typeName(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

// A whole number from an int or anything with __index__ (a numpy integer);
// a bool, a float or anything else is refused with TypeError.
std::int64_t wholeNumber(py::handle value, const char* name) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + " must be an integer, not " + typeName(value));
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  const long long result = PyLong_AsLongLong(number.ptr());
  if (result == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error(std::string(name) + " is out of range");
  }
  return result;
}

// The keyword threads: None gives 0 (one a usable core), else 1 to INT_MAX,
// worded as the library words the fit's range.
int threadsOf(py::handle value) {
  if (value.is_none()) return 0;
  const std::int64_t threads = wholeNumber(value, "threads");
  if (threads < 1 || threads > INT_MAX)
    throw py::value_error("threads must be from 1 to " + std::to_string(INT_MAX) + ", not " +
                          std::to_string(threads));
  return static_cast<int>(threads);
}

// numpy's view of `x` as a one-dimensional array of real numbers (float,
// integer or bool); refuses other types and other shapes.
py::array realArray(py::handle x, const char* name) {
  const py::module_ numpy = py::module_::import("numpy");
  py::array values;
  try {
    values = numpy.attr("asarray")(x);
  } catch (py::error_already_set& error) {
    throw py::type_error(std::string(name) + " must be an array of real numbers: " + error.what());
  }
  const char kind = values.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
    throw py::type_error(std::string(name) + " must hold real numbers, not values of dtype " +
                         std::string(py::str(values.dtype())));
  if (values.ndim() != 1)
    throw py::value_error(std::string(name) + " must be one-dimensional, not of shape " +
                          std::string(py::str(values.attr("shape"))));
  return values;
}

// `values` as an array of Array's type, converted by numpy under the
// program's floating-point settings: a caller's rounding mode (upward, say)
// would round a float64 to another float32 (and a large integer to another
// float64) than the program's round to nearest. The caller's settings come
// back afterwards.
template <class Array>
Array convertedArray(const py::array& values) {
  Array converted;
  {
    const lagsf::ProgramFpSettings settings;
    converted = Array::ensure(values);
  }
  if (!converted) throw py::error_already_set();
  return converted;
}

// A one-dimensional array of real numbers, each rounded once to single
// precision (to nearest, ties to even); refuses other types and other shapes.
FloatArray singlePrecisionArray(py::handle x, const char* name) {
  const py::module_ numpy = py::module_::import("numpy");
  const py::array values = realArray(x, name);
  // A float64 beyond the single-precision range becomes infinite; the caller
  // decides what that means, so numpy's warning about it would only repeat it.
  py::object quiet =
      numpy.attr("errstate")(py::arg("over") = "ignore", py::arg("invalid") = "ignore");
  quiet.attr("__enter__")();
  FloatArray converted;
  try {
    converted = convertedArray<FloatArray>(values);
  } catch (...) {
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    throw;
  }
  quiet.attr("__exit__")(py::none(), py::none(), py::none());
  return converted;
}

// Asks Python whether a signal (Ctrl-C) wants handling; true when its
// handler raised, the exception then pending. Called without the GIL.
bool signalRaised() {
  const py::gil_scoped_acquire held;
  return PyErr_CheckSignals() != 0;
}

// Below this many terms (series length times lags) the sums take a few
// milliseconds at most, and are formed on the calling thread.
constexpr double kWatchedTerms = 1 << 24;

// Runs work(stop) on a thread of its own while the calling thread asks
// Python every 50 ms whether a signal wants handling: when a handler raises
// (Ctrl-C) it sets `stop`, which the library reads between its pieces of
// work, and waits for the thread to end. Runs without the GIL; false when a
// handler raised (the exception is pending), the thread joined either way.
// What work throws is rethrown here, unless a handler raised (work's
// exception is then the stop's). Only the main thread sees signals: called
// from another, the work runs to its end. When no thread can be had, the
// work runs here, unwatched.
template <class Work>
bool runWatched(const Work& work) {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work(stop);
      } catch (...) {
        failure = std::current_exception();  // raised on the calling thread
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_one();
    });
  } catch (const std::system_error&) {
    work(stop);
    return true;
  }
  bool raised = false;
  std::unique_lock<std::mutex> lock(mutex);
  while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
    lock.unlock();
    raised = signalRaised();
    lock.lock();
    if (raised) {
      stop = true;
      break;
    }
  }
  lock.unlock();
  worker.join();
  if (failure && !raised) std::rethrow_exception(failure);
  return !raised;
}

// The sums formed while Ctrl-C is watched for: a pending Ctrl-C stops the
// kernels after the lag blocks under way. Runs without the GIL; false when
// a signal's handler raised (the exception is pending).
bool addLagSumsWatched(std::span<const float> values, std::span<float> entries, int threads) {
  return runWatched([&](const std::atomic<bool>& stop) {
    lagsf::ProgramFpSettings settings;
    lagsf::addLagSumsUnlessStopped(values, entries, stop, threads);
  });
}

// The fewest values that have a lag: two.
constexpr py::ssize_t kLeastSeriesValues = 2;

// Refuses a series of fewer values than have a lag, naming the least.
void refuseTooShort(py::ssize_t size, const char* name) {
  if (size >= kLeastSeriesValues) return;
  throw py::value_error(std::string(name) + " holds " + std::to_string(size) +
                        (size == 1 ? " value" : " values") + "; the lag sums need at least " +
                        std::to_string(kLeastSeriesValues));
}

py::array_t<float> lagSums(py::handle x, py::handle maxLag, py::handle threadsArgument) {
  const std::int64_t lags = wholeNumber(maxLag, "max_lag");
  if (lags < 1) throw py::value_error("max_lag must be at least 1, not " + std::to_string(lags));
  const int threads = threadsOf(threadsArgument);
  const FloatArray series = singlePrecisionArray(x, "x");
  const float* data = series.data();
  for (py::ssize_t i = 0; i < series.size(); ++i) {
    if (!std::isfinite(data[i]))
      throw py::value_error("x[" + std::to_string(i) +
                            "] is not a finite number in single precision");
  }
  if (static_cast<std::size_t>(series.size()) > lagsf::kMaxSeriesLength)
    throw py::value_error("x holds " + std::to_string(series.size()) +
                          " values; at most 2**30 are taken");
  refuseTooShort(series.size(), "x");
  py::array_t<float> sums(static_cast<py::ssize_t>(lags));
  const std::span<const float> values(data, static_cast<std::size_t>(series.size()));
  const std::span<float> entries(sums.mutable_data(), static_cast<std::size_t>(lags));
  std::fill(entries.begin(), entries.end(), 0.0f);
  // Lags from the series length on have no terms.
  const double terms = static_cast<double>(values.size()) *
                       static_cast<double>(std::min<std::size_t>(entries.size(), values.size()));
  bool complete = true;
  {
    py::gil_scoped_release released;
    if (terms < kWatchedTerms) {
      lagsf::ProgramFpSettings settings;
      lagsf::addLagSumsOnThreads(values, entries, threads);
    } else {
      complete = addLagSumsWatched(values, entries, threads);
    }
  }
  if (!complete) throw py::error_already_set();  // the signal handler's exception
  return sums;
}

// A number as Python's repr shows a float, without a needless ".0": 2, 2.5, nan.
std::string shortest(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// The orders of a call: a one-dimensional sequence of real numbers (a list,
// a tuple, a range, an array), as float64. Their values are checked by the
// caller.
std::vector<double> ordersOf(py::handle value) {
  // A numpy scalar has __array__ too, but is one number.
  const bool scalar = py::hasattr(value, "ndim") && py::cast<int>(value.attr("ndim")) == 0;
  if (scalar || py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !(py::isinstance<py::sequence>(value) || py::hasattr(value, "__array__")))
    throw py::type_error("orders must be a sequence of numbers (e.g. orders=[1, 2, 3]), not " +
                         typeName(value));
  const py::array given = realArray(value, "orders");
  if (given.dtype().kind() == 'b')
    throw py::type_error("orders must hold real numbers, not values of dtype bool");
  const DoubleArray orders = convertedArray<DoubleArray>(given);
  return std::vector<double>(orders.data(), orders.data() + orders.size());
}

// Whole orders from 1 to kFastOrders: one pass by multiplication, and the
// only orders with a signed mean.
bool wholeFastOrder(double q) {
  return q >= 1 && q <= lagsf::kFastOrders && q == std::floor(q);
}

// The structure functions of x as (values, pairs): values of shape
// (len(orders), max_lag), NaN where a lag has no pair; pairs of shape
// (max_lag,). With signedOdd the rows of odd orders hold the signed means.
py::tuple structureFunctionsOf(py::handle x, py::handle ordersArgument, py::handle maxLagArgument,
                               bool signedOdd, py::handle threadsArgument) {
  const std::vector<double> orders = ordersOf(ordersArgument);
  const std::int64_t maxLag = wholeNumber(maxLagArgument, "max_lag");
  if (maxLag < 1)
    throw py::value_error("max_lag must be at least 1, not " + std::to_string(maxLag));
  if (maxLag > INT_MAX)
    throw py::value_error("max_lag must be at most " + std::to_string(INT_MAX) + ", not " +
                          std::to_string(maxLag));
  std::vector<double> fractional;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const double q = orders[i];
    const std::string at = "orders[" + std::to_string(i) + "]";
    if (!(std::isfinite(q) && q > 0))
      throw py::value_error(at + " must be a positive finite number, not " + shortest(q));
    if (signedOdd && !wholeFastOrder(q))
      throw py::value_error("signed=True: " + at + " is " + shortest(q) +
                            "; signed means are formed for the whole orders 1 to 8 (a negative "
                            "difference has no real power of another order)");
    if (!wholeFastOrder(q) &&
        std::find(fractional.begin(), fractional.end(), q) == fractional.end())
      fractional.push_back(q);
  }
  if (fractional.size() > kMostOtherOrders)
    throw py::value_error("orders hold " + std::to_string(fractional.size()) +
                          " distinct orders other than the whole orders 1 to 8; at most " +
                          std::to_string(kMostOtherOrders) + " are taken in one call");

  const DoubleArray series = convertedArray<DoubleArray>(realArray(x, "x"));
  const double* data = series.data();
  const auto length = static_cast<std::size_t>(series.size());
  refuseTooShort(series.size(), "x");
  for (std::size_t i = 0; i < length; ++i) {
    if (std::isinf(data[i]))
      throw py::value_error("x[" + std::to_string(i) + "] is infinite; only NaN marks a gap");
  }
  // Lags from the series' length on have no pair: they are not formed, so
  // that a max_lag far past the series costs only its NaN columns.
  const auto lags = static_cast<int>(std::min<std::int64_t>(
      maxLag, std::max<std::int64_t>(static_cast<std::int64_t>(length) - 1, 1)));
  const auto rows = static_cast<py::ssize_t>(orders.size());
  const auto columns = static_cast<py::ssize_t>(maxLag);
  py::array_t<double> values({rows, columns});
  py::array_t<std::int64_t> pairs(columns);

  lagsf::StructureFunctions formed;
  lagsf::StructureRequest request;
  request.orders = orders;
  request.maxLag = lags;
  request.signedOdd = signedOdd;
  request.threads = threadsOf(threadsArgument);
  const std::span<const double> span(data, length);
  // An order by pow costs some ten times a whole one: a call is watched for
  // Ctrl-C when its work is past what a few milliseconds form.
  const double work =
      static_cast<double>(length) * lags * (1.0 + 10.0 * static_cast<double>(fractional.size()));
  bool complete = true;
  {
    py::gil_scoped_release released;
    if (work < kWatchedTerms) {
      formed = lagsf::structureFunctions(span, request);
    } else {
      complete = runWatched([&](const std::atomic<bool>& stop) {
        formed = lagsf::structureFunctions(span, request, &stop);
      });
    }
  }
  if (!complete) throw py::error_already_set();  // the signal handler's exception
  double* out = values.mutable_data();
  std::fill(out, out + rows * columns, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const bool useSigned = signedOdd && static_cast<std::int64_t>(orders[i]) % 2 == 1;
    const std::vector<double>& from = useSigned ? formed.signedValues : formed.values;
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(i) * lags, lags,
                out + static_cast<std::ptrdiff_t>(i) * columns);
  }
  std::int64_t* count = pairs.mutable_data();
  std::fill(count, count + columns, 0);
  std::copy(formed.pairs.begin(), formed.pairs.end(), count);
  return py::make_tuple(values, pairs);
}

py::tuple table(py::handle sumsArgument) {
  const FloatArray sums = singlePrecisionArray(sumsArgument, "sums");
  if (sums.size() == 0)
    throw py::value_error("sums is empty; a table needs the sum of one lag at least");
  const float* data = sums.data();
  // The table ends before the first zero sum, as the program's file does.
  const lagsf::TableExtent extent =
      lagsf::tableExtent(std::span<const float>(data, static_cast<std::size_t>(sums.size())));
  if (extent.noLogarithm) {
    const std::size_t i = *extent.noLogarithm;
    throw py::value_error("sums[" + std::to_string(i) + "] (lag " + std::to_string(i + 1) +
                          ") is " + (std::isnan(data[i]) ? "NaN" : "negative") +
                          " and has no logarithm");
  }
  const auto rows = static_cast<py::ssize_t>(extent.lines);
  py::array_t<float> lnLag(rows);
  py::array_t<float> lnSum(rows);
  float* lagOut = lnLag.mutable_data();
  float* sumOut = lnSum.mutable_data();
  {
    lagsf::ProgramFpSettings settings;
    for (py::ssize_t i = 0; i < rows; ++i) {
      lagOut[i] = lagsf::lagLogValue(i + 1);
      sumOut[i] = lagsf::naturalLogValue(data[i]);
    }
  }
  return py::make_tuple(lnLag, lnSum);
}

// The wait check of a series read (readSeriesFile's SeriesWaitCheck): a FIFO
// without a writer, or a writer that sends nothing, keeps the read waiting;
// Python's signal handlers run between waits, and one that raises (Ctrl-C)
// ends the read.
bool keepWaiting(void* context) {
  if (!signalRaised()) return true;
  *static_cast<bool*>(context) = true;
  return false;
}

// The values of the file named by `path` (its bytes as the system sees
// them) as (values, None), or (None, failure) with failure the tuple
// (errno or 0, description, line, report, report line as bytes); the package
// raises the exception for it, naming the path as the caller gave it.
py::tuple readSeries(const py::bytes& path) {
  const std::string name = path;
  if (name.find('\0') != std::string::npos)
    throw py::value_error("path must not contain a NUL character");
  lagsf::SeriesRead read;
  bool interrupted = false;
  {
    py::gil_scoped_release released;
    lagsf::ProgramFpSettings settings;
    read = lagsf::readSeriesFile(name, lagsf::kNoValueLimit, keepWaiting, &interrupted);
  }
  if (interrupted) throw py::error_already_set();  // the signal handler's exception
  if (!read.ok()) {
    const lagsf::SeriesReadError& error = *read.error;
    return py::make_tuple(py::none(),
                          py::make_tuple(error.platformError, lagsf::describeSeriesReadError(error),
                                         error.line, error.report, py::bytes(error.reportLine)));
  }
  py::array_t<float> values(static_cast<py::ssize_t>(read.values.size()));
  std::copy(read.values.begin(), read.values.end(), values.mutable_data());
  return py::make_tuple(values, py::none());
}

#if LAGSF_PYTHON_FIT
// A whole number of a keyword; its range is the library's to check.
std::optional<std::int64_t> optionalWhole(py::handle value, const char* name) {
  if (value.is_none()) return std::nullopt;
  return wholeNumber(value, name);
}

// A pair (first, last) of whole numbers, by the library's range rule; the
// package turns 'FIRST:LAST' into a pair first.
lagsf::FitLagRange lagRangeOf(py::handle value) {
  if (py::isinstance<py::str>(value) || !py::isinstance<py::sequence>(value) || py::len(value) != 2)
    throw py::type_error("lags must be a pair (first, last) or a str 'FIRST:LAST', not " +
                         (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)
                              ? "a " + typeName(value) + " of " + std::to_string(py::len(value))
                              : typeName(value)));
  const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
  const std::int64_t first = wholeNumber(pair[0], "lags[0]");
  const std::int64_t last = wholeNumber(pair[1], "lags[1]");
  try {
    // Checked here in 64 bits, so that the message shows the range as given.
    const lagsf::stats::LagRange range = lagsf::stats::checkLags(first, last);
    return {range.first, range.last};
  } catch (const lagsf::stats::Error& error) {
    throw py::value_error(error.message().in(lagsf::python::pythonWords()));
  }
}

std::string choiceOf(py::handle value, const char* name, const char* first, const char* second) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
  std::string text = py::str(value);
  if (text != first && text != second)
    throw py::value_error(std::string(name) + " must be '" + first + "' or '" + second +
                          "', not '" + text + "'");
  return text;
}

// Thrown from the bootstrap's progress report when Python has a signal to
// act on (Ctrl-C): the fit unwinds and the pending KeyboardInterrupt is raised.
struct FitInterrupted {};

// What a series passed where its lag sums belong gets told.
constexpr const char* kSeriesHint =
    "; this looks like a series: pass series=... or call lag_sums first";

// Lag sums differ by more than their rounding from those of any series
// when sqrt S(k + l) > sqrt S(k) + sqrt S(l) (the sum of lag k + l holds
// each difference as one of lag k plus one of lag l, and the norm of a sum
// is at most the sum of the norms): by this share, far above what the
// single-precision sums of 10^7 values lose.
constexpr double kSubadditiveSlack = 0.05;

// Refuses what no lag sums of a series hold, with the hint that a series
// was passed: a negative or NaN value, a nonzero sum past lag 1000, sums
// that grow faster than the differences they add allow (sqrt S(k + l) <=
// sqrt S(k) + sqrt S(l)), or sums past the first zero that a series of
// period k0 cannot have: S(k0) = 0 only when x[j + k0] = x[j] for every j,
// and then every S(m k0) is 0 and S(k0 + l) <= S(l) (a constant series has
// S(1) = 0, and all its sums are 0). An empty `sums` is refused with what a
// fit needs.
void refuseSeriesAsSums(std::span<const float> sums) {
  if (sums.empty())
    throw py::value_error(
        "sums is empty; a fit needs the lag sums of 3 lags at least (lag_sums(x) forms them, or "
        "pass series=x)");
  const auto at = [](std::size_t i) {
    return "sums[" + std::to_string(i) + "] (lag " + std::to_string(i + 1) + ")";
  };
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (std::isnan(sums[i]) || sums[i] < 0)
      throw py::value_error(at(i) + " is " + (std::isnan(sums[i]) ? "NaN" : "negative") +
                            " and has no logarithm" + kSeriesHint);
  }
  const std::size_t lines = lagsf::tableExtent(sums).lines;
  const std::size_t most = static_cast<std::size_t>(lagsf::stats::kMaxTableLags);
  if (lines > most) {
    throw py::value_error(
        "sums holds " + std::to_string(sums.size()) + " values and a nonzero sum for lag " +
        std::to_string(most + 1) + ", and a table holds at most " + std::to_string(most) + " lags" +
        kSeriesHint + " (of longer lag sums pass the first " + std::to_string(most) + ")");
  }
  const auto more = [](double sum, double bound) {
    return sum > bound * (1 + kSubadditiveSlack) * (1 + kSubadditiveSlack);
  };
  std::vector<double> root(lines + 1, 0.0);
  for (std::size_t k = 1; k <= lines; ++k)
    root[k] = std::sqrt(static_cast<double>(sums[k - 1]));
  for (std::size_t m = 2; m <= lines; ++m) {
    if (!std::isfinite(root[m])) continue;
    for (std::size_t k = 1; k <= m / 2; ++k) {
      const double bound = root[k] + root[m - k];
      if (!more(root[m] * root[m], bound * bound)) continue;
      throw py::value_error(at(m - 1) +
                            " is larger than the lag sums of any series allow after "
                            "those of lags " +
                            std::to_string(k) + " and " + std::to_string(m - k) +
                            " (its square root is at most theirs added)" + kSeriesHint);
    }
  }
  // Past the first zero, at lag k0 = lines + 1.
  const std::size_t k0 = lines + 1;
  for (std::size_t lag = k0 + 1; lag <= sums.size(); ++lag) {
    const double sum = sums[lag - 1];
    if (sum == 0) continue;
    const std::string zero = at(k0 - 1) + " is zero";
    if (k0 == 1)
      throw py::value_error(at(lag - 1) + " is not zero although " + zero +
                            ": only a constant series has a zero sum of lag 1, and all its sums "
                            "are zero" +
                            kSeriesHint);
    const std::string repeats = ": a series whose sum of lag " + std::to_string(k0) +
                                " is zero repeats every " + std::to_string(k0) + " values, so ";
    if (lag % k0 == 0)
      throw py::value_error(at(lag - 1) + " is not zero although " + zero + repeats +
                            "its sum of lag " + std::to_string(lag) + " is zero too" + kSeriesHint);
    if (more(sum, sums[lag - k0 - 1]))
      throw py::value_error(at(lag - 1) + " is larger than " + at(lag - k0 - 1) + " although " +
                            zero + repeats + "its sum of lag " + std::to_string(lag) +
                            " is at most that of lag " + std::to_string(lag - k0) + kSeriesHint);
  }
}

// A gap has no place among the program's sums: the series given beside
// them holds no NaN.
void refuseGapsBesideSums(const FloatArray& series) {
  const float* values = series.data();
  for (py::ssize_t i = 0; i < series.size(); ++i) {
    if (std::isnan(values[i]))
      throw py::value_error(
          "series[" + std::to_string(i) +
          "] is NaN: a series with gaps has no lag sums; pass it without the sums, "
          "fit(series=x, orders=[...]), whose structure functions take a NaN as a gap");
  }
}

// The sums of a longer series (that lag_sums forms by lagsf's rule, in
// single precision) are not those lagfit checks a series against, which
// past the program's length are formed in double precision.
void refuseLongSeriesBesideSums(const FloatArray& series, const lagsf::FitOptions& options) {
  const auto checked = std::min<std::int64_t>(series.size(), options.points.value_or(INT64_MAX));
  if (checked > lagsf::stats::kProgramPoints) {
    throw py::value_error("series holds " + std::to_string(series.size()) + " values: past " +
                          std::to_string(lagsf::stats::kProgramPoints) +
                          " values the sums of lag_sums (lagsf's rule, in single precision) "
                          "lose precision, and lagfit's sums of such a series are formed in "
                          "double precision; pass the series alone, fit(series=x), which forms "
                          "them so");
  }
}

// The keywords of the interval and the orders, in the order fit checks them.
void takeAnalysisOptions(lagsf::FitOptions& options, py::handle interval, py::handle resamples,
                         py::handle seed, py::handle block, py::handle ordersArgument,
                         py::handle integralScale, py::handle threads) {
  if (!interval.is_none()) {
    options.interval = choiceOf(interval, "interval", "parametric", "block") == "block"
                           ? lagsf::FitIntervalKind::kBlock
                           : lagsf::FitIntervalKind::kParametric;
  }
  options.resamples = optionalWhole(resamples, "resamples");
  options.seed = optionalWhole(seed, "seed");
  options.block = optionalWhole(block, "block");
  if (!ordersArgument.is_none()) {
    // An empty list would read as no orders asked for.
    options.orders = ordersOf(ordersArgument);
    if (options.orders.empty())
      throw py::value_error("orders must hold at least one order (e.g. orders=[1, 2, 3, 4])");
  }
  options.integralScale = optionalWhole(integralScale, "integral_scale");
  options.threads = optionalWhole(threads, "threads");
}

// lagfit's result for one table of sums, as a lagsf.FitResult: the
// library's fit, with the keywords' types checked here and everything else
// there, its refusals in Python's words.
py::object fit(py::handle sumsArgument, py::handle points, py::handle seriesArgument,
               py::handle lags, py::handle weights, py::handle interval, py::handle resamples,
               py::handle seed, py::handle block, py::handle ordersArgument, bool ess,
               bool signedOrders, py::handle integralScale, py::handle nameArgument,
               py::handle threads, bool profile) {
  if (!py::isinstance<py::str>(nameArgument))
    throw py::type_error("name must be a str, not " + typeName(nameArgument));
  // Without the sums the series is the source, as a CSV column is lagfit's.
  const bool fromSeries = sumsArgument.is_none();
  if (fromSeries && seriesArgument.is_none())
    throw py::type_error(
        "fit needs the lag sums or the series: fit(lag_sums(x), points=len(x)) "
        "or fit(series=x)");
  FloatArray sums;
  if (!fromSeries) {
    sums = singlePrecisionArray(sumsArgument, "sums");
    refuseSeriesAsSums(std::span<const float>(sums.data(), static_cast<std::size_t>(sums.size())));
  }

  lagsf::FitOptions options;
  options.name = py::str(nameArgument);
  if (py::isinstance<py::str>(lags) && py::str(lags).cast<std::string>() == "auto")
    options.autoLags = true;
  else if (!lags.is_none())
    options.lags = lagRangeOf(lags);
  options.points = optionalWhole(points, "points");
  options.weights = choiceOf(weights, "weights", "none", "log") == "log" ? lagsf::FitWeights::kLog
                                                                         : lagsf::FitWeights::kNone;
  FloatArray series;
  DoubleArray wide;
  if (!seriesArgument.is_none()) {
    series = singlePrecisionArray(seriesArgument, "series");
    // Beyond the program's length the series' sums are formed from its
    // values to double precision.
    if (fromSeries) wide = convertedArray<DoubleArray>(realArray(seriesArgument, "series"));
    if (!fromSeries) {
      options.series =
          std::span<const float>(series.data(), static_cast<std::size_t>(series.size()));
      refuseGapsBesideSums(series);
    }
  }
  if (!fromSeries) refuseLongSeriesBesideSums(series, options);
  takeAnalysisOptions(options, interval, resamples, seed, block, ordersArgument, integralScale,
                      threads);
  options.ess = ess;
  options.signedOrders = signedOrders;
  options.profile = profile;
  // Told after each resample, on the fitting thread: a pending signal
  // (Ctrl-C) stops the fit there instead of after every resample is made.
  options.progress = [](int, int) {
    const py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() != 0) throw FitInterrupted{};
  };

  lagsf::FitResult result;
  try {
    py::gil_scoped_release released;
    try {
      if (fromSeries) {
        result = lagsf::stats::fitSeries(
            std::span<const float>(series.data(), static_cast<std::size_t>(series.size())),
            std::span<const double>(wide.data(), static_cast<std::size_t>(wide.size())), options);
      } else {
        result = lagsf::stats::fitSums(
            std::span<const float>(sums.data(), static_cast<std::size_t>(sums.size())), options);
      }
    } catch (const lagsf::stats::Error& error) {
      // Raised once the GIL is held again, as the scope above unwinds.
      throw py::value_error(error.message().in(lagsf::python::pythonWords()));
    }
  } catch (const FitInterrupted&) {
    throw py::error_already_set();  // the exception the signal handler set
  }
  return lagsf::python::resultObject(result);
}
#endif

// The lag sums of one block of a series cut into blocks (lagsf.dask): the
// terms of the pairs that start in the first `pairStarts` values of x (the
// block; the rest is its halo, the values after it) added onto a copy of
// `sums`, the sums the blocks before it left. `offset` is the block's first
// index in the whole series, for the messages.
py::array_t<float> blockLagSums(py::handle x, py::handle pairStartsArgument,
                                py::handle sumsArgument, py::handle offsetArgument,
                                py::handle threadsArgument) {
  const std::int64_t pairStarts = wholeNumber(pairStartsArgument, "pair_starts");
  const std::int64_t offset = wholeNumber(offsetArgument, "offset");
  const int threads = threadsOf(threadsArgument);
  const FloatArray series = singlePrecisionArray(x, "x");
  const float* data = series.data();
  for (py::ssize_t i = 0; i < series.size(); ++i) {
    if (!std::isfinite(data[i]))
      throw py::value_error("x[" + std::to_string(offset + i) +
                            "] is not a finite number in single precision");
  }
  if (static_cast<std::size_t>(series.size()) > lagsf::kMaxSeriesLength)
    throw py::value_error("a block with its halo holds " + std::to_string(series.size()) +
                          " values; at most 2**30 are taken");
  const FloatArray given = singlePrecisionArray(sumsArgument, "sums");
  py::array_t<float> sums(given.size());
  std::copy_n(given.data(), given.size(), sums.mutable_data());
  const std::span<const float> values(data, static_cast<std::size_t>(series.size()));
  const std::span<float> entries(sums.mutable_data(), static_cast<std::size_t>(sums.size()));
  const auto starts = static_cast<std::size_t>(std::max<std::int64_t>(pairStarts, 0));
  bool complete = true;
  {
    py::gil_scoped_release released;
    complete = runWatched([&](const std::atomic<bool>& stop) {
      lagsf::ProgramFpSettings settings;
      lagsf::addBlockLagSums(values, starts, entries, stop, threads);
    });
  }
  if (!complete) throw py::error_already_set();  // the signal handler's exception
  return sums;
}

// The compensated totals of one block's structure functions (lagsf.dask),
// as (sums, lost, pairs): sums and lost of shape (len(orders), max_lag),
// pairs of shape (max_lag,), for the pairs that start in the first
// `pairStarts` values of x. The orders and max_lag are checked by the
// caller (as structure_functions checks them); `offset` is the block's
// first index in the whole series, for the messages.
py::tuple structurePartialsOf(py::handle x, py::handle pairStartsArgument,
                              py::handle ordersArgument, py::handle maxLagArgument, bool signedOdd,
                              py::handle offsetArgument, py::handle threadsArgument) {
  const std::int64_t pairStarts = wholeNumber(pairStartsArgument, "pair_starts");
  const std::int64_t offset = wholeNumber(offsetArgument, "offset");
  const std::int64_t maxLag = wholeNumber(maxLagArgument, "max_lag");
  if (maxLag < 1 || maxLag > INT_MAX)
    throw py::value_error("max_lag must be from 1 to " + std::to_string(INT_MAX) + ", not " +
                          std::to_string(maxLag));
  lagsf::StructureRequest request;
  request.orders = ordersOf(ordersArgument);
  request.maxLag = static_cast<int>(maxLag);
  request.signedOdd = signedOdd;
  request.threads = threadsOf(threadsArgument);
  const DoubleArray series = DoubleArray::ensure(realArray(x, "x"));
  if (!series) throw py::error_already_set();
  const auto length = static_cast<std::size_t>(series.size());
  for (std::size_t i = 0; i < length; ++i) {
    if (std::isinf(series.data()[i]))
      throw py::value_error("x[" + std::to_string(offset + static_cast<std::int64_t>(i)) +
                            "] is infinite; only NaN marks a gap");
  }
  const std::span<const double> span(series.data(), length);
  const auto starts = static_cast<std::size_t>(std::max<std::int64_t>(pairStarts, 0));
  lagsf::StructurePartials formed;
  bool complete = true;
  {
    py::gil_scoped_release released;
    complete = runWatched([&](const std::atomic<bool>& stop) {
      formed = lagsf::structurePartials(span, starts, request, &stop);
    });
  }
  if (!complete) throw py::error_already_set();  // the signal handler's exception
  const auto rows = static_cast<py::ssize_t>(request.orders.size());
  const auto columns = static_cast<py::ssize_t>(maxLag);
  py::array_t<double> sums({rows, columns});
  py::array_t<double> lost({rows, columns});
  py::array_t<std::int64_t> pairs(columns);
  std::copy(formed.sums.begin(), formed.sums.end(), sums.mutable_data());
  std::copy(formed.lost.begin(), formed.lost.end(), lost.mutable_data());
  std::copy(formed.pairs.begin(), formed.pairs.end(), pairs.mutable_data());
  return py::make_tuple(sums, lost, pairs);
}

const char* kernelName() {
  return lagsf::lagKernelName(lagsf::selectedLagKernel());
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() =
      "The compiled part of lagsf: its functions as the package calls them. Use the package "
      "lagsf, whose functions have the signatures, the documentation and the result objects.";
  m.attr("__version__") = LAGSF_VERSION;
  m.attr("MAX_SERIES_LENGTH") = py::int_(lagsf::kMaxSeriesLength);
  m.def("lag_sums", &lagSums, py::arg("x"), py::arg("max_lag"), py::arg("threads"),
        "The lag sums S(1), ..., S(max_lag) of a series, as a float32 array.");
  m.def("structure_functions", &structureFunctionsOf, py::arg("x"), py::arg("orders"),
        py::arg("max_lag"), py::arg("signed"), py::arg("threads"),
        "(values, pairs): the structure functions of the orders, lags 1..max_lag, NaN = gap.");
  m.def("table", &table, py::arg("sums"),
        "ln k and ln S(k) as the program's table holds them, up to the first zero sum.");
  m.def("read_series", &readSeries, py::arg("path"),
        "(values, None) for the file at the path's bytes, or (None, (errno, description, line, "
        "report, report_line)) when it cannot be read to its end.");
#if LAGSF_PYTHON_FIT
  m.def("fit", &fit, py::arg("sums"), py::arg("points"), py::arg("series"), py::arg("lags"),
        py::arg("weights"), py::arg("interval"), py::arg("resamples"), py::arg("seed"),
        py::arg("block"), py::arg("orders"), py::arg("ess"), py::arg("signed"),
        py::arg("integral_scale"), py::arg("name"), py::arg("threads"), py::arg("profile"),
        "What lagfit gives for the sums, as a lagsf.FitResult.");
  m.def("result_schema", &lagsf::python::resultSchema,
        "The classes of fit's result and their fields, as the C++ schema declares them.");
#endif
  m.def("block_lag_sums", &blockLagSums, py::arg("x"), py::arg("pair_starts"), py::arg("sums"),
        py::arg("offset"), py::arg("threads"),
        "The sums left after one block of a series cut into blocks, onto those before it.");
  m.def("structure_partials", &structurePartialsOf, py::arg("x"), py::arg("pair_starts"),
        py::arg("orders"), py::arg("max_lag"), py::arg("signed"), py::arg("offset"),
        py::arg("threads"),
        "(sums, lost, pairs): the compensated totals of one block's structure functions.");
  m.def("kernel", &kernelName, "The name of the kernel that forms the sums.");
}
