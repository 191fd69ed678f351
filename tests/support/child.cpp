/*
 * Forks a child, points its standard streams at temporary files or a pipe, and turns what it
 * leaves behind into a ChildResult. One-shot runs go through runWith, which prepares the input in
 * full before the fork and then waits; LiveChild keeps the write end of a pipe so that a test can
 * act while the child runs. Both share prepareChild on the child's side and collect on the
 * parent's. collect reaps the process and deletes the output files, so it can run only once per
 * child.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace lagsf::test {

namespace {

// mkstemp replaces the X's in the buffer with a unique suffix and creates the file, which stays on
// disk, empty, until its user unlinks it.
std::string tempPath(const char* stem) {
  std::string pattern = std::string("/tmp/lagsf-") + stem + "-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

// In the child: environment, folder and standard streams as the options say.
void prepareChild(const ChildOptions& options, int inputFd, const std::string& outPath,
                  const std::string& errPath) {
  // Names are gathered first and unset afterwards, because unsetenv changes the very array this
  // loop walks. An entry "LAG_X=1" is kept as "LAG_X".
  std::vector<std::string> drop;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.rfind("LAG", 0) == 0) drop.push_back(entry.substr(0, entry.find('=')));
  }
  for (const std::string& name : drop)
    ::unsetenv(name.c_str());
  // Applied after the removal above, so a LAG variable asked for by the test survives it.
  for (const auto& [name, value] : options.env) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // Failures in the child end it with a status of their own (120 for the folder, 121 for the
  // output files), since an exception here would unwind into the parent's copied test code.
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(120);
  // No O_CREAT: tempPath has already created both files.
  int out = ::open(outPath.c_str(), O_WRONLY | O_TRUNC);
  int err = ::open(errPath.c_str(), O_WRONLY | O_TRUNC);
  if (out < 0 || err < 0) ::_exit(121);
  ::dup2(inputFd, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(inputFd);
  ::close(out);
  ::close(err);
  // Signals a test sends must reach the program as they would from a terminal,
  // whatever the test runner was started with; some start ignored on purpose.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM})
    ::signal(signal, SIG_DFL);
  // Comes after the defaults are restored, so a signal in both lists ends up ignored. Ignored
  // signals stay ignored across exec, which is how the started program sees them.
  for (int signal : options.ignoredSignals)
    ::signal(signal, SIG_IGN);
}

ChildResult collect(pid_t pid, const std::string& outPath, const std::string& errPath) {
  int raw = 0;
  // A signal handled in the parent can interrupt the wait with EINTR; that is no failure, so the
  // wait starts again.
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ChildResult result;
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    result.signal = WTERMSIG(raw);
  }
  // Read only once the child has been reaped, so everything it wrote itself is in the files.
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

// An input descriptor holding `options.input`: a file, or a pipe already filled and closed.
int makeInput(const ChildOptions& options) {
  // The pipe is filled before any reader exists, so the input must fit its buffer (64 KiB by
  // default on Linux) or the write would block for good. Larger inputs fall through to a file even
  // when a pipe was asked for.
  if (options.inputIsPipe && options.input.size() < 60000) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    if (!options.input.empty() && ::write(fds[1], options.input.data(), options.input.size()) !=
                                      static_cast<ssize_t>(options.input.size())) {
      throw std::runtime_error("pipe write failed");
    }
    ::close(fds[1]);
    return fds[0];
  }
  // Written, reopened at offset 0, then unlinked: the open descriptor keeps the contents alive and
  // no file is left behind.
  std::string path = tempPath("in");
  writeFile(path, options.input);
  int fd = ::open(path.c_str(), O_RDONLY);
  ::unlink(path.c_str());
  return fd;
}

ChildResult runWith(const std::function<void()>& body, const ChildOptions& options) {
  std::string outPath = tempPath("out");
  std::string errPath = tempPath("err");
  int inputFd = makeInput(options);
  // Output still buffered in the parent would be copied by the fork, and a body that calls exit
  // would flush it into the captured output.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prepareChild(options, inputFd, outPath, errPath);
    body();
    ::_exit(0);
  }
  ::close(inputFd);
  return collect(pid, outPath, errPath);
}

}  // namespace

void execProgram(const std::string& path, const std::vector<std::string>& args) {
  // The pointers refer to the caller's strings, which live until execv replaces the process. execv
  // does not search PATH, so a relative path is resolved from the folder prepareChild has entered.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

ChildOptions withoutTraceback(std::string input, bool inputIsPipe) {
  ChildOptions options;
  options.input = std::move(input);
  options.inputIsPipe = inputIsPipe;
  options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  return options;
}

ChildResult runInChild(const std::function<void()>& body, const ChildOptions& options) {
  return runWith(body, options);
}

ChildResult runProgram(const std::string& path, const ChildOptions& options,
                       const std::vector<std::string>& args) {
  return runWith([&] { execProgram(path, args); }, options);
}

std::string programPath() {
#ifdef LAGSF_PROGRAM
  return LAGSF_PROGRAM;
#else
  return "lagsf";
#endif
}

ChildResult runLagsf(const std::string& folder, std::string answers) {
  ChildOptions options = withoutTraceback(std::move(answers));
  options.cwd = folder;
  return runProgram(programPath(), options);
}

std::string lagfitPath() {
#ifdef LAGFIT_PROGRAM
  return LAGFIT_PROGRAM;
#else
  return "lagfit";
#endif
}

ChildResult runLagfit(const std::string& folder, const std::vector<std::string>& args,
                      ChildOptions options) {
  options.cwd = folder;
  return runProgram(lagfitPath(), options, args);
}

LiveChild::LiveChild(const std::string& path, const ChildOptions& options,
                     const std::vector<std::string>& args) {
  start([path, args] { execProgram(path, args); }, options);
}

LiveChild::LiveChild(const std::function<void()>& body, const ChildOptions& options) {
  start(body, options);
}

void LiveChild::start(const std::function<void()>& exec, const ChildOptions& options) {
  outPath_ = tempPath("out");
  errPath_ = tempPath("err");
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(fds[1]);
    prepareChild(options, fds[0], outPath_, errPath_);
    exec();
    ::_exit(0);
  }
  ::close(fds[0]);
  inputFd_ = fds[1];
  // The input goes through the same pipe as later sends, so inputIsPipe makes no difference here.
  if (!options.input.empty()) send(options.input);
}

LiveChild::~LiveChild() {
  if (!finished_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child and removes its output files; an exception leaving a destructor would
    // terminate the test program.
    try {
      finish();
    } catch (...) {
    }
  }
  if (inputFd_ >= 0) ::close(inputFd_);
}

void LiveChild::send(std::string_view bytes) {
  // After closeInput, sending does nothing. SIGPIPE is then ignored for the whole test process, so
  // writing to a child that has ended returns an error instead of killing the tests; prepareChild
  // gives later children the default action back.
  if (inputFd_ < 0) return;
  ::signal(SIGPIPE, SIG_IGN);
  if (::write(inputFd_, bytes.data(), bytes.size()) < 0) {
    // The child may already have ended; the result will show why.
  }
}

void LiveChild::closeInput() {
  if (inputFd_ >= 0) ::close(inputFd_);
  inputFd_ = -1;
}

bool LiveChild::waitForOutput(std::string_view text, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Reads the whole file afresh each time, so text that arrives in several writes is still found.
  while (std::chrono::steady_clock::now() < deadline) {
    if (readFile(outPath_).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void LiveChild::signal(int signalNumber) {
  ::kill(pid_, signalNumber);
}

ChildResult LiveChild::finish(bool keepInputOpen) {
  if (!keepInputOpen) closeInput();
  // Set before collecting, so that the destructor never signals a pid that has been reaped and may
  // belong to another process.
  finished_ = true;
  ChildResult result = collect(pid_, outPath_, errPath_);
  closeInput();
  return result;
}

long waitingIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  in >> number;
  return number;
}

bool waitUntilWaitingIn(pid_t pid, long syscall) {
  for (int i = 0; i < 4000; ++i) {
    if (waitingIn(pid) == syscall) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool endsWithin(LiveChild& child) {
  for (int i = 0; i < 4000; ++i) {
    std::ifstream in("/proc/" + std::to_string(child.pid()) + "/stat");
    std::string line;
    std::getline(in, line);
    // The state letter follows the program name in parentheses, as in "42 (a) b) Z 1". The name
    // may itself hold parentheses, hence the search for the last one. A missing line means the
    // process is gone. Nothing is reaped here, so finish can still collect the result.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.signal(SIGKILL);
  return false;
}

std::string visible(std::string_view bytes) {
  std::string shown;
  // Unsigned, so that bytes from 128 up compare and print as positive values: 0xE9 becomes \xE9, a
  // tab \x09. A line feed is spelled out and also breaks the line.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n\n";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace lagsf::test
