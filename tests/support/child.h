// Running code that ends the process, and the built program itself, in a
// child process, with the exact bytes of its standard output, its error
// stream and its exit status collected.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace lagsf::test {

struct ChildResult {
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to the error stream
  int status = -1;  // exit status (low 8 bits), or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, or 0
};

struct ChildOptions {
  std::string input;         // bytes on standard input
  bool inputIsPipe = false;  // a pipe rather than a file (both are "not a terminal")
  std::string cwd;           // working folder; empty: the test's own
  // Environment changes: a value sets the variable, nothing unsets it. The
  // LAG_* and LAGSF_* variables of the test's own environment are always
  // removed first, so that a developer's settings cannot change a result.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Signals the child starts with ignored (as `nohup` or a shell's background
  // job leaves them); every other console signal starts with its default action.
  std::vector<int> ignoredSignals;
};

// Options for a child whose reports are compared whole: no traceback block.
ChildOptions withoutTraceback(std::string input = {}, bool inputIsPipe = false);

// Runs `body` in a forked child; when it returns the child ends with status 0.
ChildResult runInChild(const std::function<void()>& body, const ChildOptions& options = {});

// Runs a program (by path, no arguments unless given) in a child.
ChildResult runProgram(const std::string& path, const ChildOptions& options = {},
                       const std::vector<std::string>& args = {});

// The built lagsf program.
std::string programPath();

// lagsf run in `folder` on these answers, its reports without a traceback.
ChildResult runLagsf(const std::string& folder, std::string answers);

// The built lagfit program (where the tools are built).
std::string lagfitPath();

// lagfit with these arguments, run in `folder` (the options' own folder
// is replaced).
ChildResult runLagfit(const std::string& folder, const std::vector<std::string>& args,
                      ChildOptions options = {});

// In a child made by runInChild or LiveChild, after any preparation of its
// own: replaces the process with the program and these arguments (status
// 127 when it cannot be started).
[[noreturn]] void execProgram(const std::string& path, const std::vector<std::string>& args = {});

// A child whose standard input stays open until the test closes it, for tests
// that interrupt a program while it waits for input.
class LiveChild {
 public:
  LiveChild(const std::string& path, const ChildOptions& options,
            const std::vector<std::string>& args = {});
  explicit LiveChild(const std::function<void()>& body, const ChildOptions& options = {});
  ~LiveChild();
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;

  // Writes bytes to the child's standard input.
  void send(std::string_view bytes);
  void closeInput();
  // Waits (up to `seconds`) until the child's standard output holds `text`.
  bool waitForOutput(std::string_view text, double seconds = 10.0);
  void signal(int signalNumber);
  // Waits for the end and collects the result; closes the child's input first
  // unless asked to keep it open.
  ChildResult finish(bool keepInputOpen = false);
  pid_t pid() const { return pid_; }

 private:
  void start(const std::function<void()>& exec, const ChildOptions& options);
  pid_t pid_ = -1;
  int inputFd_ = -1;
  std::string outPath_, errPath_;
  bool finished_ = false;
};

// The system call the main thread of `pid` waits in, or -1.
long waitingIn(pid_t pid);

// Waits (up to 20 s) until the main thread of `pid` waits in `syscall`
// (x86-64 numbers, as /proc shows them).
bool waitUntilWaitingIn(pid_t pid, long syscall);

// True when the child has ended (a zombie not yet collected) within 20 s. A
// child that does not end is killed, so that the test reports it and goes on.
// A guard against a hung suite, not a measure of speed.
bool endsWithin(LiveChild& child);

// Readable form of bytes for failure messages: CR and LF and other control
// bytes spelled out.
std::string visible(std::string_view bytes);

}  // namespace lagsf::test
