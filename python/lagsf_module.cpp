// The Python module lagsf: the program's lag sums and the values of its
// table, for any series held in a numpy array or any array-like.
//
// Must never: end the process or write to the console (every failure is a
// Python exception), hold the GIL while the sums are formed, or leave the
// caller's floating-point settings changed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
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

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// The program's floating-point settings for the calling thread while it
// lives, the caller's own afterwards: another extension may have turned on
// flush-to-zero, which would change subnormal sums.
class ProgramFpSettings {
 public:
  ProgramFpSettings() {
    std::fegetenv(&saved_);
    lagsf::FpEnvironment::establish();
  }
  ~ProgramFpSettings() { std::fesetenv(&saved_); }
  ProgramFpSettings(const ProgramFpSettings&) = delete;
  ProgramFpSettings& operator=(const ProgramFpSettings&) = delete;

 private:
  std::fenv_t saved_;
};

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

// A one-dimensional array of real numbers, each rounded once to single
// precision; refuses other types and other shapes.
FloatArray singlePrecisionArray(py::handle x, const char* name) {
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
  // A float64 beyond the single-precision range becomes infinite; the caller
  // decides what that means, so numpy's warning about it would only repeat it.
  py::object quiet =
      numpy.attr("errstate")(py::arg("over") = "ignore", py::arg("invalid") = "ignore");
  quiet.attr("__enter__")();
  FloatArray converted;
  try {
    converted = FloatArray::ensure(values);
  } catch (...) {
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    throw;
  }
  quiet.attr("__exit__")(py::none(), py::none(), py::none());
  if (!converted) throw py::error_already_set();
  return converted;
}

py::array_t<float> lagSums(py::handle x, py::handle maxLag) {
  const std::int64_t lags = wholeNumber(maxLag, "max_lag");
  if (lags < 1) throw py::value_error("max_lag must be at least 1, not " + std::to_string(lags));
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
  py::array_t<float> sums(static_cast<py::ssize_t>(lags));
  const std::span<const float> values(data, static_cast<std::size_t>(series.size()));
  const std::span<float> entries(sums.mutable_data(), static_cast<std::size_t>(lags));
  {
    py::gil_scoped_release released;
    ProgramFpSettings settings;
    std::fill(entries.begin(), entries.end(), 0.0f);
    lagsf::addLagSums(values, entries);
  }
  return sums;
}

py::tuple table(py::handle sumsArgument) {
  const FloatArray sums = singlePrecisionArray(sumsArgument, "sums");
  const float* data = sums.data();
  // The table ends before the first zero sum, as the program's file does.
  py::ssize_t rows = 0;
  while (rows < sums.size() && data[rows] != 0.0f) {
    if (std::isnan(data[rows]) || data[rows] < 0.0f)
      throw py::value_error("sums[" + std::to_string(rows) + "] (lag " + std::to_string(rows + 1) +
                            ") is " + (std::isnan(data[rows]) ? "NaN" : "negative") +
                            " and has no logarithm");
    ++rows;
  }
  py::array_t<float> lnLag(rows);
  py::array_t<float> lnSum(rows);
  float* lagOut = lnLag.mutable_data();
  float* sumOut = lnSum.mutable_data();
  {
    ProgramFpSettings settings;
    for (py::ssize_t i = 0; i < rows; ++i) {
      // The lag as a float, exact up to 2^24 and rounded once beyond, as the
      // program converts it.
      lagOut[i] = lagsf::naturalLogValue(static_cast<float>(i + 1));
      sumOut[i] = lagsf::naturalLogValue(data[i]);
    }
  }
  return py::make_tuple(lnLag, lnSum);
}

const char* kernelName() {
  return lagsf::lagKernelName(lagsf::selectedLagKernel());
}

}  // namespace

PYBIND11_MODULE(lagsf, m) {
  // The signatures are written in the docstrings, in numpy's manner.
  py::options options;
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
kernel()
    The name of the kernel that forms the sums on this processor.
)doc";
  m.attr("__version__") = LAGSF_VERSION;
  m.attr("MAX_SERIES_LENGTH") = py::int_(lagsf::kMaxSeriesLength);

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
