// The Python module lagsf: the program's lag sums and the values of its
// table, for any series held in a numpy array or any array-like, and a series
// file read by the program's rules.
//
// Must never: end the process or write to the console (every failure is a
// Python exception), hold the GIL while the sums are formed, or leave the
// caller's floating-point settings changed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "numeric/fp_environment.h"
#include "numeric/lag_kernels.h"
#include "numeric/log_value.h"
#include "numeric/table_line.h"
#include "textio/list_field.h"
#include "textio/messages.h"
#include "textio/series_reader.h"
#if LAGSF_PYTHON_FIT
#include <optional>

#include "package/lagsf/fit.h"
#include "statistics/options.h"
#endif

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Gives the bare class name, such as float or ndarray without its module, for the refusal messages
// below. It reads the type and not the value, so a huge array or an object with an odd repr never
// ends up in the text.
std::string typeName(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

// A whole number from an int or anything with __index__ (a numpy integer);
// a bool, a float or anything else is refused with TypeError.
std::int64_t wholeNumber(py::handle value, const char* name) {
  // bool has to be named separately because it subclasses int and so would pass the __index__
  // test: max_lag=True would otherwise quietly mean 1. A float such as 3.0 has no __index__ and is
  // refused even though it is whole.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + " must be an integer, not " + typeName(value));
  // PyNumber_Index returns a new reference, which the steal hands to number so that it is released
  // on every path out. It is null when the object's own __index__ raised, and that exception is
  // then passed on unchanged.
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  // A result of -1 is ambiguous, being both a legitimate value and the error mark, so the pending
  // error is consulted as well. An argument of -1 passes through here and is left to the caller's
  // range check, while 2**63 does not fit and is refused.
  const long long result = PyLong_AsLongLong(number.ptr());
  if (result == -1 && PyErr_Occurred()) {
    // The OverflowError must be cleared before a C++ exception takes its place, or it would stay
    // pending in the interpreter beside the ValueError raised here.
    PyErr_Clear();
    throw py::value_error(std::string(name) + " is out of range");
  }
  return result;
}

// A one-dimensional array of real numbers, each rounded once to single
// precision; refuses other types and other shapes.
FloatArray singlePrecisionArray(py::handle x, const char* name) {
  // The checks run on what numpy makes of the argument before anything is narrowed, so messages
  // speak of the caller's own dtype and shape. Lists, tuples and arrays all take this one route,
  // and a later import call merely finds the loaded module again.
  const py::module_ numpy = py::module_::import("numpy");
  py::array values;
  try {
    values = numpy.attr("asarray")(x);
  } catch (py::error_already_set& error) {
    // Whatever numpy raises while building the array, a ValueError for a ragged nested list
    // included, reaches the caller as a TypeError that names the argument and keeps numpy's text.
    throw py::type_error(std::string(name) + " must be an array of real numbers: " + error.what());
  }
  // Floats, signed and unsigned integers and bools are admitted by numpy's kind letter. The test
  // has to come before the conversion: FloatArray carries forcecast, which would drop the
  // imaginary part of complex values and try to parse strings as numbers.
  const char kind = values.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
    throw py::type_error(std::string(name) + " must hold real numbers, not values of dtype " +
                         std::string(py::str(values.dtype())));
  // A bare number becomes a zero-dimensional array and is refused here along with matrices. An
  // empty list passes, having one dimension of length 0, so the callers must cope with a size of
  // zero.
  if (values.ndim() != 1)
    throw py::value_error(std::string(name) + " must be one-dimensional, not of shape " +
                          std::string(py::str(values.attr("shape"))));
  // A float64 beyond the single-precision range becomes infinite; the caller
  // decides what that means, so numpy's warning about it would only repeat it.
  py::object quiet =
      numpy.attr("errstate")(py::arg("over") = "ignore", py::arg("invalid") = "ignore");
  // errstate is a context manager driven by hand, so each way out of the conversion needs its own
  // matching exit call. Missing one would leave numpy's overflow warnings switched off for the
  // caller's later work.
  quiet.attr("__enter__")();
  FloatArray converted;
  try {
    // ensure converts only when it has to. An array that is already contiguous float32 comes back
    // as the same object, so the result may share memory with the caller's array and must be
    // treated as read-only; a list, a float64 array or a strided view yields a fresh copy.
    converted = FloatArray::ensure(values);
  } catch (...) {
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    throw;
  }
  quiet.attr("__exit__")(py::none(), py::none(), py::none());
  if (!converted) throw py::error_already_set();
  return converted;
}

// Validates everything while the GIL is held, then forms the sums on plain memory without it. Both
// arrays stay owned by local variables throughout, which keeps the two spans valid during the
// unlocked stretch.
py::array_t<float> lagSums(py::handle x, py::handle maxLag) {
  const std::int64_t lags = wholeNumber(maxLag, "max_lag");
  // Checked before the output is allocated, since lags becomes the array's length and is later
  // cast to an unsigned size, where a negative number would turn into an enormous one. There is no
  // upper bound tied to the series: lags may exceed its length.
  if (lags < 1) throw py::value_error("max_lag must be at least 1, not " + std::to_string(lags));
  const FloatArray series = singlePrecisionArray(x, "x");
  const float* data = series.data();
  // The scan looks at the values after rounding, so it catches a finite float64 such as 1e39,
  // which has become infinite in single precision, as well as a NaN or infinity that was passed
  // in. The index in the message is zero-based, as in Python.
  for (py::ssize_t i = 0; i < series.size(); ++i) {
    if (!std::isfinite(data[i]))
      throw py::value_error("x[" + std::to_string(i) +
                            "] is not a finite number in single precision");
  }
  if (static_cast<std::size_t>(series.size()) > lagsf::kMaxSeriesLength)
    throw py::value_error("x holds " + std::to_string(series.size()) +
                          " values; at most 2**30 are taken");
  // The output is created as a numpy array from the start, so the sums are written straight into
  // the memory that is returned and no copy follows. Creating it needs the GIL and must therefore
  // come before the release below.
  py::array_t<float> sums(static_cast<py::ssize_t>(lags));
  // The raw pointers are taken while the GIL is still held, because going through the array
  // objects afterwards would touch Python state. From here on only these spans are used.
  const std::span<const float> values(data, static_cast<std::size_t>(series.size()));
  const std::span<float> entries(sums.mutable_data(), static_cast<std::size_t>(lags));
  {
    py::gil_scoped_release released;
    // Declared after the GIL release and so destroyed before it: the caller's floating-point
    // settings are back in place by the time Python code can run again on this thread, also when
    // an exception leaves the block.
    lagsf::ProgramFpSettings settings;
    // A new array_t of a given length holds uninitialised memory. The zeros must be written before
    // the sums are added in; a lag with no terms, such as lag 5 of a five-value series, ends as
    // this 0.0.
    std::fill(entries.begin(), entries.end(), 0.0f);
    lagsf::addLagSums(values, entries);
  }
  return sums;
}

// Takes one sum per lag, element 0 being lag 1, and returns two arrays of equal length. For the
// sums 4, 12, 18, 16, 0, 0 the extent is 4 lines, so both arrays hold four values and the second
// ln S is ln 12, about 2.4849.
py::tuple table(py::handle sumsArgument) {
  const FloatArray sums = singlePrecisionArray(sumsArgument, "sums");
  const float* data = sums.data();
  // The table ends before the first zero sum, as the program's file does.
  const lagsf::TableExtent extent =
      lagsf::tableExtent(std::span<const float>(data, static_cast<std::size_t>(sums.size())));
  // The offending position comes as a zero-based index, so the message gives both that index and
  // the lag, which is one higher: a NaN in sums[2] is reported as lag 3. Raising before the arrays
  // are made means a partial table is never returned.
  if (extent.noLogarithm) {
    const std::size_t i = *extent.noLogarithm;
    throw py::value_error("sums[" + std::to_string(i) + "] (lag " + std::to_string(i + 1) +
                          ") is " + (std::isnan(data[i]) ? "NaN" : "negative") +
                          " and has no logarithm");
  }
  // The row count may be smaller than the input and may be zero, for instance when the very first
  // sum is 0. The result is then two empty arrays, not an error.
  const auto rows = static_cast<py::ssize_t>(extent.lines);
  py::array_t<float> lnLag(rows);
  py::array_t<float> lnSum(rows);
  float* lagOut = lnLag.mutable_data();
  float* sumOut = lnSum.mutable_data();
  {
    // The settings cover just the loop that computes logarithms and are undone before the tuple is
    // built, so creating Python objects happens under the caller's own settings. Unlike in lagSums
    // the GIL stays held here.
    lagsf::ProgramFpSettings settings;
    for (py::ssize_t i = 0; i < rows; ++i) {
      // The index is shifted by one because element 0 belongs to lag 1, whose logarithm is 0.
      // Starting from i itself would ask for the logarithm of lag 0.
      lagOut[i] = lagsf::lagLogValue(i + 1);
      sumOut[i] = lagsf::naturalLogValue(data[i]);
    }
  }
  return py::make_tuple(lnLag, lnSum);
}

// Raises the Python exception for a failed read: OSError (FileNotFoundError,
// PermissionError... chosen by Python from errno) when the file could not be
// opened or read, MemoryError when a line could not be held, ValueError for
// a value the program refuses. Each carries the line and the report.
[[noreturn]] void raiseSeriesError(const lagsf::SeriesReadError& error, py::handle path) {
  // The path is put in front of the text for MemoryError and ValueError only. OSError receives the
  // bare description, because Python adds the file name to its message itself and the name would
  // otherwise appear twice.
  const std::string where = std::string(py::str(path)) + ": ";
  const std::string text = where + lagsf::describeSeriesReadError(error);
  py::object exception;
  // The platform's error number is tested first and decides the type whenever it is set, whatever
  // the report number says. The report is looked at only for failures the system gave no number
  // for.
  if (error.platformError != 0) {
    // OSError(errno, text, filename) becomes the errno's own subclass.
    exception = py::reinterpret_borrow<py::object>(PyExc_OSError)(
        error.platformError, lagsf::describeSeriesReadError(error), path);
  } else if (error.report == lagsf::kRecordTooLong || error.report == lagsf::kNoVirtualMemory) {
    exception = py::reinterpret_borrow<py::object>(PyExc_MemoryError)(text);
  } else {
    exception = py::reinterpret_borrow<py::object>(PyExc_ValueError)(text);
  }
  // The exception is built as an object before it is raised so that these attributes can be
  // attached to it. They are set for all three kinds, so a caller can read line and report without
  // first finding out which exception was caught.
  exception.attr("line") = error.line;
  exception.attr("report") = error.report;
  exception.attr("report_line") = error.reportLine;
  // The type is taken from the finished object and not from the class called above, since calling
  // OSError may return a subclass: with errno ENOENT the object is a FileNotFoundError and must be
  // raised as one.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

// Turns the path into bytes, reads the file without the GIL, and only then makes either an
// exception or an array. The reader reports failure through its result, which lets the Python
// exception be built once the GIL is held again.
py::array_t<float> readSeries(py::handle pathArgument) {
  const py::module_ os = py::module_::import("os");
  // os.fspath refuses what is no path with TypeError; fsencode gives the
  // name's bytes as the system sees them (undecodable bytes kept).
  const py::object path = os.attr("fspath")(pathArgument);
  const std::string name = py::bytes(os.attr("fsencode")(path));
  // A std::string carries its length and can hold a NUL, but a system call sees the name end
  // there. Without this test "run.dat\0x" could open run.dat, a file other than the one named.
  if (name.find('\0') != std::string::npos)
    throw py::value_error("path must not contain a NUL character");
  // Declared outside the block so that the values or the error outlive the unlocked stretch.
  // Inside it only C++ data is touched; no Python object is created or released there.
  lagsf::SeriesRead read;
  {
    py::gil_scoped_release released;
    lagsf::ProgramFpSettings settings;
    read = lagsf::readSeriesFile(name);
  }
  if (!read.ok()) raiseSeriesError(*read.error, path);
  // The values are copied into memory owned by numpy, as the vector in read is destroyed on
  // return. For a moment both copies exist, so a large file needs room for its values twice.
  py::array_t<float> values(static_cast<py::ssize_t>(read.values.size()));
  std::copy(read.values.begin(), read.values.end(), values.mutable_data());
  return values;
}

#if LAGSF_PYTHON_FIT
// A whole number of a keyword; its range is the library's to check.
std::optional<std::int64_t> optionalWhole(py::handle value, const char* name) {
  // None stands for a keyword that was not given and becomes an empty optional, which stays
  // distinct from an explicit 0. Any other value has to pass the same integer test as max_lag.
  if (value.is_none()) return std::nullopt;
  return wholeNumber(value, name);
}

lagsf::FitLagRange lagRangeOf(py::handle value) {
  // lagfit's own rule for a range, with its refusals.
  try {
    lagsf::stats::LagRange range;
    // The str test must come first because a str is also a sequence: '12' has length 2 and would
    // otherwise be taken for a pair of characters.
    if (py::isinstance<py::str>(value)) {
      range = lagsf::stats::parseLags(py::str(value));
    } else if (py::isinstance<py::sequence>(value) && py::len(value) == 2) {
      const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
      // Each end of the pair goes through wholeNumber, so (1, 10.0) is refused with a TypeError
      // naming lags[1]. Lists, tuples and integer arrays of two elements all qualify.
      range =
          lagsf::stats::checkLags(wholeNumber(pair[0], "lags[0]"), wholeNumber(pair[1], "lags[1]"));
    } else {
      throw py::type_error("lags must be a pair (first, last) or a str 'FIRST:LAST', not " +
                           typeName(value));
    }
    return {range.first, range.last};
  } catch (const lagsf::stats::Error& error) {
    // Only the statistics library's own refusal is translated here. The TypeErrors thrown inside
    // the same block are of another type and pass by this handler unchanged.
    throw py::value_error(error.what());
  }
}

// Accepts exactly one of two words, case and blanks included, and returns it. Callers may
// therefore compare with one word alone and treat every other outcome as the second choice.
std::string choiceOf(py::handle value, const char* name, const char* first, const char* second) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
  std::string text = py::str(value);
  // The comparison is by content, since the left side is a std::string; making both sides const
  // char* would compare addresses instead.
  if (text != first && text != second)
    throw py::value_error(std::string(name) + " must be '" + first + "' or '" + second +
                          "', not '" + text + "'");
  return text;
}

// Thrown from the bootstrap's progress report when Python has a signal to
// act on (Ctrl-C): the fit unwinds and the pending KeyboardInterrupt is raised.
struct FitInterrupted {};

// lagfit --json for one table of sums, as a dict: the library's fitLagSums,
// with the keywords' types checked here and everything else there.
py::object fit(py::handle sumsArgument, py::handle points, py::handle seriesArgument,
               py::handle lags, py::handle weights, py::handle interval, py::handle resamples,
               py::handle seed, py::handle block, py::handle nameArgument) {
  if (!py::isinstance<py::str>(nameArgument))
    throw py::type_error("name must be a str, not " + typeName(nameArgument));
  const FloatArray sums = singlePrecisionArray(sumsArgument, "sums");

  lagsf::FitOptions options;
  // The options are filled in while the GIL is held and own plain C++ values, apart from the
  // series, which is only a view. The fit can then read them without touching Python.
  options.name = py::str(nameArgument);
  if (!lags.is_none()) options.lags = lagRangeOf(lags);
  options.points = optionalWhole(points, "points");
  options.weights = choiceOf(weights, "weights", "none", "log") == "log" ? lagsf::FitWeights::kLog
                                                                         : lagsf::FitWeights::kNone;
  // Declared outside the if because options.series merely points into this array's memory. It has
  // to live until the fit returns; moved inside the block it would leave the span dangling.
  FloatArray series;
  if (!seriesArgument.is_none()) {
    series = singlePrecisionArray(seriesArgument, "series");
    options.series = std::span<const float>(series.data(), static_cast<std::size_t>(series.size()));
  }
  if (!interval.is_none()) {
    options.interval = choiceOf(interval, "interval", "parametric", "block") == "block"
                           ? lagsf::FitIntervalKind::kBlock
                           : lagsf::FitIntervalKind::kParametric;
  }
  options.resamples = optionalWhole(resamples, "resamples");
  options.seed = optionalWhole(seed, "seed");
  options.block = optionalWhole(block, "block");
  // Told after each resample, on the fitting thread: a pending signal
  // (Ctrl-C) stops the fit there instead of after every resample is made.
  options.progress = [](int, int) {
    const py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() != 0) throw FitInterrupted{};
  };

  std::string json;
  // The order of the two scopes matters. The GIL release lives inside the outer try, so its
  // destructor has run and the GIL is held again before the outer handler picks up the pending
  // Python exception.
  try {
    py::gil_scoped_release released;
    try {
      json =
          lagsf::fitLagSums(
              std::span<const float>(sums.data(), static_cast<std::size_t>(sums.size())), options)
              .json;
    } catch (const lagsf::FitError& error) {
      // Raised once the GIL is held again, as the scope above unwinds.
      throw py::value_error(error.what());
    }
  } catch (const FitInterrupted&) {
    throw py::error_already_set();  // the exception the signal handler set
  }
  // Python's own json module turns the library's text into the dict, so the keys follow that text
  // without a second list of them to maintain here. This needs the GIL and so stands after the
  // unlocked block.
  return py::module_::import("json").attr("loads")(json);
}
#endif

const char* kernelName() {
  return lagsf::lagKernelName(lagsf::selectedLagKernel());
}

}  // namespace

// Runs once, when the module is first imported. The names given to py::arg are part of the
// interface, since callers may pass them as keywords; renaming one breaks such calls.
PYBIND11_MODULE(lagsf, m) {
  // The signatures are written in the docstrings, in numpy's manner.
  py::options options;
  // The setting lasts as long as the options object, which therefore has to stay alive through all
  // the def calls below. Without it pybind11 would put a generated signature above each
  // handwritten one.
  options.disable_function_signatures();
  m.doc() = R"doc(Structure functions of a time series, bit for bit as the lagsf program forms them.

For every lag k the sum S(k) of the squared differences of the values k apart
is formed in single precision, each term added in increasing order with the
program's roundings, so that the sums equal those behind the program's table to
the last bit. The work runs in C++ with SIMD and threads and releases the GIL.

Functions
---------
lag_sums(x, max_lag=1000)
    The lag sums S(1), ..., S(max_lag) of a series.
table(sums)
    ln k and ln S(k) as the program's table holds them.
read_series(path)
    The values of a series file, read as the program reads them.
fit(sums, *, points=None, ...)
    The scaling exponent and its interval, as lagfit --json gives them.
kernel()
    The name of the kernel that forms the sums on this processor.
)doc";
  m.attr("__version__") = LAGSF_VERSION;
  m.attr("MAX_SERIES_LENGTH") = py::int_(lagsf::kMaxSeriesLength);

  // The default of 1000 is converted to a Python int when the function is registered and takes the
  // same path through wholeNumber as a value from the caller.
  m.def("lag_sums", &lagSums, py::arg("x"), py::arg("max_lag") = 1000,
        R"doc(lag_sums(x, max_lag=1000)

The lag sums S(1), ..., S(max_lag) of a series.

S(k) is the sum over j = 1 .. N-k of (x[j+k] - x[j])**2, formed as the lagsf
program forms it: each difference, square and sum in double precision, the sum
rounded to single precision after every term, the terms in increasing j. For a
series of up to 50,000 values and max_lag=1000 the result equals, bit for bit,
the sums behind the program's table of the same values.

Parameters
----------
x : array_like
    The series, one-dimensional, of real numbers (float, integer or bool).
    Every value is rounded once to single precision (float32), as the program
    stores the values it reads; a float64 array is rounded from its own binary
    values, so a value typed in a file with more digits than a float64 holds
    may, in rare halfway cases, differ in its last bit from the program's
    reading of that text. At most MAX_SERIES_LENGTH (2**30) values.
max_lag : int, optional
    The number of lags, at least 1. Lags from len(x) on have no terms and
    their sums are 0.0, as in the program (a series of fewer than 2 values
    gives only zeros).

Returns
-------
numpy.ndarray
    float32 array of shape (max_lag,): element k-1 is S(k).

Raises
------
TypeError
    If x does not hold real numbers, or max_lag is not an integer.
ValueError
    If x is not one-dimensional, holds a value that is not finite in single
    precision (NaN, infinity, or beyond about 3.4e38), or is too long; or if
    max_lag is below 1.

Notes
-----
The GIL is released while the sums are formed, so several series can be
processed at once from threads. The program's floating-point settings (round
to nearest, subnormals kept) are put in force for the computation and the
caller's settings restored afterwards. x must not be changed by another thread
while the call runs.

Examples
--------
>>> import lagsf
>>> lagsf.lag_sums([0, 1, 2, 3, 4], max_lag=6)
array([ 4., 12., 18., 16.,  0.,  0.], dtype=float32)
)doc");

  m.def("table", &table, py::arg("sums"), R"doc(table(sums)

ln k and ln S(k) as the program's table holds them.

Each logarithm is computed in double precision from the exact single-precision
value and rounded once to single precision, as the program computes the two
columns of its table file before it writes them.

Parameters
----------
sums : array_like
    The lag sums, element k-1 for lag k, as lag_sums returns them; converted
    to float32 (a float64 array is rounded once).

Returns
-------
ln_lag, ln_sum : tuple of numpy.ndarray
    Two float32 arrays of equal length, one element per table line. The table
    ends before the first zero sum, as the program's file does (the program
    stops there with its SING report): a series of N <= max_lag values gives
    N - 1 lines, a constant series none. An infinite sum gives +inf.

Raises
------
TypeError
    If sums does not hold real numbers.
ValueError
    If sums is not one-dimensional, or holds a NaN or a negative value before
    its first zero (such a sum has no logarithm; the program would stop with
    its DOMAIN report).

Examples
--------
>>> import lagsf
>>> ln_lag, ln_sum = lagsf.table(lagsf.lag_sums([0, 1, 2, 3, 4]))
>>> len(ln_lag)
4
>>> float(ln_sum[1])  # ln 12
2.4849066734313965
)doc");

  m.def("read_series", &readSeries, py::arg("path"), R"doc(read_series(path)

The values of a series file, read as the lagsf program reads them.

The program's list-input rules, one value per line: the first value of each
line is taken and the rest of the line dropped; empty and blank lines give no
value; a null value (",", or a repeat count without value such as "3*") and a
slash give 0.0; "3*2.5" gives 2.5 (one value a line); a logical value gives
-1.0 for true (T, .TRUE., Tom) and 0.0 for false (F, .false.); a quoted string
is refused. The end of the file, or a line holding only the
byte 26 (Ctrl-Z), ends the series. Each value is converted from its decimal
text by the program's own rule (in double precision, then rounded to single
precision), so the values equal the program's bit for bit. That is not always
the correctly rounded float of the text: a value within a hair of the halfway
point between two floats can round twice ("1.00000005960464477539062500001"
gives 1.0).

Parameters
----------
path : str, bytes or os.PathLike
    The file, opened as given (no blanks trimmed, no length limit on the name).

Returns
-------
numpy.ndarray
    float32 array of every value in file order. There is no limit on their
    number: the program's limit of 50,000 points belongs to its dialogue (it
    takes the first N it is asked for), so take x[:50000] to analyse what the
    program would.

Raises
------
ValueError
    If a value is refused (a syntax error, report 59, or a value beyond
    single precision, report 64). The message names the file, the line and
    the report: "run.dat: line 101: list-directed I/O syntax error (lagsf
    report 59)". The exception has the attributes line (1-based), report
    (the program's report number) and report_line (the report the program
    prints for the same file).
FileNotFoundError, PermissionError, OSError
    If the file cannot be opened or read (errno and filename set; line,
    report and report_line as above, line 0 when opening failed).
MemoryError
    If a line is too long to hold (report 22 or 41).
TypeError
    If path is no path.

Notes
-----
The GIL is released while the file is read, so several files can be read at
once from threads.

Examples
--------
>>> import lagsf
>>> x = lagsf.read_series("run.dat")            # doctest: +SKIP
>>> ln_lag, ln_sum = lagsf.table(lagsf.lag_sums(x[:50000]))  # doctest: +SKIP
)doc");

#if LAGSF_PYTHON_FIT
  // Everything after kw_only must be passed by name, so keywords can be added or reordered without
  // changing existing calls. The parameters arrive as plain handles, which is why the None
  // defaults reach fit as None and the type checks can give their own messages.
  m.def(
      "fit", &fit, py::arg("sums"), py::kw_only(), py::arg("points") = py::none(),
      py::arg("series") = py::none(), py::arg("lags") = py::none(), py::arg("weights") = "none",
      py::arg("interval") = py::none(), py::arg("resamples") = py::none(),
      py::arg("seed") = py::none(), py::arg("block") = py::none(), py::arg("name") = "sums",
      R"doc(fit(sums, *, points=None, series=None, lags=None, weights='none', interval=None, resamples=None, seed=None, block=None, name='sums')

The scaling exponent of a table of lag sums: what ``lagfit --json`` gives, as a dict.

The sums are turned into the table lagsf writes for them (ln k and ln S(k) to
the digits of its fields, up to the first zero sum) and analysed by lagfit's
own code with the same options, so the result equals, key for key and digit
for digit, ``lagfit --json`` on the program's table file of the same sums.

Parameters
----------
sums : array_like
    The lag sums S(1), S(2), ..., as lag_sums returns them (float32; a
    float64 array is rounded once). The table ends before the first zero sum;
    at most 1000 lags.
points : int, optional
    The series length N (``--points``), at least 2. With it the ordinate is
    ln(S(k) / (N - k)) and the parametric bootstrap interval is made.
series : array_like, optional
    The series itself (``--series``): N is its length (or ``points`` when
    given, the first ``points`` values), its sums must be ``sums``, and
    ``interval='block'`` can resample it.
lags : (int, int) or str, optional
    The fit range (``--lags``): a pair (first, last) or 'FIRST:LAST', with
    1 <= first, first + 2 <= last <= 1000. By default lags up to 100, or
    N / 20 when smaller.
weights : {'none', 'log'}, optional
    ``--weights``: every lag alike, or each decade of lags alike.
interval : {'parametric', 'block'}, optional
    ``--interval``: the parametric bootstrap under fractional Brownian motion
    (the default when N is known), or the moving-block bootstrap of the
    series (needs ``series``).
resamples : int, optional
    Bootstrap resamples, 10 to 100000 (default 200); needs N.
seed : int, optional
    Bootstrap seed, 0 to 2**63 - 1 (default 1); needs N. The same seed gives
    the same interval.
block : int, optional
    The block length of ``interval='block'``, in increments.
name : str, optional
    The value of the result's 'table' key (lagfit gives the file's name).

Returns
-------
dict
    The keys of ``lagfit --json``: table, lags, n_lags, left_out, points,
    weights, slope, slope_se, slope_ci, r2, hurst, hurst_ci, interval,
    ols_se, ols_ci, t_quantile, interval_model, default_lags, parametric,
    bend, local_slopes, warnings (and bootstrap with the block bootstrap).
    A number that is not finite is None.

Raises
------
TypeError
    If an argument has the wrong type.
ValueError
    If an option is out of range or needs another that is missing (as
    lagfit refuses such a command line), if the sums hold a NaN or negative
    value before their first zero or a sum past lag 1000, or if lagfit
    cannot serve the request (fewer than 3 lags in the range, a series whose
    sums are not ``sums``...); the message is lagfit's.

Notes
-----
The GIL is released during the fit. Fits asked for from several threads run
one after another: the simulation's FFT planner is not thread-safe. A keyboard
interrupt stops the fit after the resample under way (KeyboardInterrupt).

Examples
--------
>>> import lagsf
>>> x = lagsf.read_series("run.dat")                # doctest: +SKIP
>>> result = lagsf.fit(lagsf.lag_sums(x), points=len(x))  # doctest: +SKIP
>>> result["hurst"], result["hurst_ci"]              # doctest: +SKIP
)doc");
#endif

  m.def("kernel", &kernelName, R"doc(kernel()

The name of the kernel that forms the sums: "avx512", "avx2" or "reference".

The widest kernel the processor supports and that passed its start-up check
against the reference kernel; the environment variable LAGSF_KERNEL
(reference, avx2, avx512) can name a narrower one. Every kernel gives the
same bits.

Returns
-------
str
)doc");
}
