// Reading a raw series exactly as lagsf reads it: unit 7 connected to the
// file under rule OLD, one single-precision value per list input statement
// until the end of the file or 50,000 values, a null value or a slash giving
// 0.0. Every file lagsf accepts is accepted here, with the same values.
//
// A value lagsf cannot read ends lagfit as it ends lagsf: with the text
// layer's numbered report on the error stream and its exit status (59 for a
// syntax error, 64 for a conversion error, 29 for a missing file ...).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace lagsf::lagfit {

// A name the series reading cannot take (see readSeries).
class SeriesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the series at `path`. The name goes through lagsf's 64-character
// file name field, so a longer path is refused with a SeriesError (it would
// be cut and name another file); so is a name with leading blanks, which the
// field would drop. Failures of the file itself end the process with the
// numbered report (see above). Must be called on the process's main thread,
// with no other use of unit 7.
std::vector<float> readSeries(const std::string& path);

}  // namespace lagsf::lagfit
