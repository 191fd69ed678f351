// lagfit --jobs N: the inputs analysed in N child processes at once, each
// input's result written as one JSON line (JSON Lines) in the order of the
// inputs, as soon as it and every line before it are there.
//
// Processes, not threads: the fit's simulations share one FFT planner per
// process and run one at a time in it. A child analyses one input and hands
// its line to lagfit through a pipe; an input it cannot analyse gives the
// line {"table":NAME,"error":MESSAGE}, and a child that ends without a
// line (a signal, out of memory) gives one that says how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lagsf::lagfit {

// What one input gives: its JSON line (with the line feed), or the message
// of the error that stopped it, thrown as an Error.
using InputAnalysis = std::function<std::string(int input)>;

// Runs analyse(0 .. inputs - 1) in up to `jobs` children at once and writes
// each line to descriptor 1 in input order; `names[i]` names input i in its
// error line. Returns true when every input gave its result. Throws Error
// when a child or a pipe cannot be had, or the output cannot be written.
bool runJobs(const std::vector<std::string>& names, int jobs, const InputAnalysis& analyse);

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

}  // namespace lagsf::lagfit
