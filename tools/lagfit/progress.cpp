/*
 * Rewrites a single status line on standard error: each update starts with a carriage return and
 * no newline, and the destructor blanks the line if one was drawn.
 */
#include "tools/lagfit/progress.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace lagsf::lagfit {
namespace {

void writeError(const std::string& text) {
  // Progress is a courtesy: a failed write is not worth a report.
  const ssize_t ignored = ::write(2, text.data(), text.size());
  (void)ignored;
}

}  // namespace

Progress::Progress(std::string what, int total, bool show)
    : what_(std::move(what)),
      total_(total),
      show_(show),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() {
  if (!shown_) return;
  // Between the two carriage returns lie 40 blanks beyond what_; the fixed wording takes 23,
  // leaving 17 for the digits of both counts.
  std::string wipe(what_.size() + 42, ' ');
  wipe.front() = '\r';
  wipe.back() = '\r';
  writeError(wipe);
}

bool Progress::errorStreamIsTerminal() {
  return ::isatty(2) == 1;
}

void Progress::update(int done) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  // The final count skips the 200 ms limit, so the line doesn't stop short of the total.
  if (shown_ && now - last_ < std::chrono::milliseconds(200) && done < total_) return;
  last_ = now;
  shown_ = true;
  writeError("\rlagfit: " + what_ + ", resample " + std::to_string(done) + " of " +
             std::to_string(total_));
}

}  // namespace lagsf::lagfit
