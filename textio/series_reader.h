// Reading a series file by the program's list-input rules without ending
// the process: the values, or the values before a failure and the failure
// itself (the line of the file, the report number and the texts the program
// would print). lagfit and library callers use it; the program's own loading
// keeps its fatal path.
//
// The rules are those of lagsf's series loading: one value per list input
// statement for a single-precision real, each statement starting on a new
// line and dropping the rest of the line after its value; empty and blank
// lines give no value; a null value (",", "3*") or a slash gives a point of
// 0.0; the end of the file, or a line holding only byte 26, ends the series.
//
// Must never: end the process, write to any stream, touch the program's unit
// table, or read past the line of the value that completes `maxValues`. It
// keeps no state between calls, so several files may be read at once on
// different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lagsf {

// Part of the library's interface: readSeriesFile's default `maxValues`,
// no limit (every value of the file is read). Pass kSeriesCapacity
// (numeric/lag_kernels.h) to read no more values than the program analyses.
inline constexpr std::size_t kNoValueLimit = std::numeric_limits<std::size_t>::max();

// Why a series file could not be read to its end.
struct SeriesReadError {
  // 1-based line of the file on which the failing statement stopped: the
  // line of a bad value, the last line of a quoted string that runs on, the
  // line being read when the platform's read failed or the line did not fit
  // in memory. 0 when the file could not be opened.
  std::uint64_t line = 0;
  // The program's report number: 59 (syntax), 64 (conversion or overflow),
  // 39 (the read failed), 22 (a line too long to hold: past 256 MiB or no
  // memory to grow), 41 (no memory for the first buffer); for a file that
  // cannot be opened 29 (missing), 9 (no access), 30, 42 or 43.
  std::uint16_t report = 0;
  // The catalogue's text without unit and file: "list-directed I/O syntax error".
  std::string message;
  // The report line lagsf prints for the same file on unit 7, without its
  // line end: "lagsys: severe (59): list-directed I/O syntax error, unit 7,
  // file /home/ann/run.dat" (the name made absolute as lagsf makes it).
  std::string reportLine;
  // The platform's error (errno) of a failed open or read, 0 otherwise.
  int platformError = 0;
};

struct SeriesRead {
  // Every value read, in file order; on a failure, those before it.
  std::vector<float> values;
  // Set when reading stopped on a failure rather than at the end of the file
  // or at `maxValues`.
  std::optional<SeriesReadError> error;

  bool ok() const { return !error.has_value(); }
};

// Reads the file at `path` (opened as given: no blank trimming, no device
// words, no length limit) and takes at most `maxValues` values; the rest of
// the file is then not read, as lagsf reads no further than its point count.
// Example: a file "1.5\n\n,\n2e3 x\n" gives {1.5, 0.0, 2000.0}; a file
// "1\nabc\n" gives {1.0} and error {line 2, report 59}.
//
// The conversion runs in double precision and needs the process's default
// floating-point settings (round to nearest, subnormals kept), which every
// normal process starts with.
SeriesRead readSeriesFile(const std::string& path, std::size_t maxValues = kNoValueLimit);

// readSeriesFile for a caller that must not wait without end: a FIFO
// without a writer, or a writer that sends nothing, would keep the open or a
// read waiting. While this call runs, such a wait is made in slices and
// `check(context)` is asked after each (and after each signal) on the
// calling thread (platform::ScopedWaitCheck); when it returns false the read
// ends with a failure whose platformError is ECANCELED. The Python module
// passes a check that lets Python act on Ctrl-C.
using SeriesWaitCheck = bool (*)(void* context);
SeriesRead readSeriesFile(const std::string& path, std::size_t maxValues, SeriesWaitCheck check,
                          void* context);

// The failure in one phrase for a message of a caller that names the file
// itself: "line 101: list-directed I/O syntax error (lagsf report 59)",
// "file not found (lagsf report 29: No such file or directory)" (the
// system's reason after the number when there is one).
std::string describeSeriesReadError(const SeriesReadError& error);

}  // namespace lagsf
