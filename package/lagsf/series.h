// Reading a series file as the lagsf program reads it, without its dialogue
// and without ending the process: lagsf::readSeriesFile gives every value of
// the file (SeriesRead::values), or the values before a failure and the
// failure itself (SeriesRead::error: the line, the program's report number,
// its message and the report line the program would print).
//
//   const lagsf::SeriesRead read = lagsf::readSeriesFile("run.dat");
//   if (!read.ok()) {
//     std::fprintf(stderr, "run.dat: %s\n",
//                  lagsf::describeSeriesReadError(*read.error).c_str());
//     // e.g. "run.dat: line 101: list-directed I/O syntax error (lagsf report 59)"
//   }
//   // read.values: take the first 50,000 for what the program analyses
//
// The reader keeps no state, writes to no stream and never ends the process;
// files may be read on several threads at once.
#pragma once

// The headers use C++20 (<span>, among others): said plainly here, before the
// first line an older standard would trip on. lagsf::lagsf (CMake) and
// `pkg-config --cflags lagsf` ask for C++20; a later -std=c++17 undoes it.
#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "lagsf's headers need C++20: compile with -std=c++20 or later"
#else
#include "textio/series_reader.h"
#endif
