#include "tools/lagfit/progress.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace lagsf::lagfit {
namespace {

void writeError(const std::string& text) {
  // Progress is a courtesy: a failed write is not worth a report.
  const ssize_t ignored = ::write(2, text.data(), text.size());
  (void)ignored;
}

// The work LAGFIT_TEST_HOLD_PROGRESS names holds: true for `what` when the
// hook is set and `what` starts with its value.
bool heldByTest(const std::string& what) {
  const char* hold = std::getenv("LAGFIT_TEST_HOLD_PROGRESS");
  return hold != nullptr && *hold != '\0' && what.rfind(hold, 0) == 0;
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
  if (heldByTest(what_)) {
    writeError("\rlagfit: " + what_ + ", resample " + std::to_string(done) + " of " +
               std::to_string(total_));
    for (;;)
      ::pause();
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  if (shown_ && now - last_ < std::chrono::milliseconds(200) && done < total_) return;
  last_ = now;
  shown_ = true;
  writeError("\rlagfit: " + what_ + ", resample " + std::to_string(done) + " of " +
             std::to_string(total_));
}

}  // namespace lagsf::lagfit
