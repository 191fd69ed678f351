// The platform layer: the only code of lagsf that calls the operating system.
//
// Everything the text layer needs from Linux passes through here: opening,
// reading, writing and closing files, telling a terminal from a file or pipe,
// making names absolute, error texts, the environment, the stack walk for the
// traceback, console interrupts and the end of the process.
//
// The system calls on files and handles (open, read, write, close, lseek,
// ftruncate, stat, fstat, poll) go through the replaceable table
// `SystemCalls`, so a test can make a write fail as on a full disk, the
// cut-back after it fail, a read fail, or an open be refused for lack of
// access although the tests run as root.
//
// Nothing here knows about units, reports or the console dialogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct stat;
struct pollfd;

namespace lagsf::platform {

// An operating-system error number (errno); 0 means "no error".
using ErrorCode = int;

// File descriptors of the standard streams.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The replaceable system calls. Each returns a non-negative result on success
// and the negated errno on failure, so that no test has to touch errno.
// Every call the file layer makes on a name or a handle is here, so that a
// test can make any step fail: a cut-back of a file (lseek, ftruncate) as well
// as the write before it.
struct SystemCalls {
  int (*open)(const char* path, int flags, unsigned mode);
  long (*read)(int handle, void* buffer, std::size_t size);
  long (*write)(int handle, const void* buffer, std::size_t size);
  int (*close)(int handle);
  long long (*lseek)(int handle, long long offset, int whence);
  int (*ftruncate)(int handle, long long length);
  int (*stat)(const char* path, struct ::stat* status);
  int (*fstat)(int handle, struct ::stat* status);
  int (*poll)(struct ::pollfd* handles, unsigned long count, int timeoutMilliseconds);
};

// The table in force. Tests replace entries, mostly inside a child process
// (tests/support/child.h) so that the replacement ends with it; a test that
// replaces one in its own process restores the saved table before it returns.
// Production code never replaces them.
SystemCalls& systemCalls();
// The real Linux calls.
SystemCalls realSystemCalls();

// ---------------------------------------------------------------- files

// The whole content of a file of at most `limit` bytes, read through the
// system-call table: a regular file, a pipe or a FIFO alike. `path` "-" is
// standard input (descriptor 0, left open). Reads at most limit + 1 bytes,
// so a larger file is told without reading it whole.
struct WholeFile {
  std::string bytes;
  ErrorCode openError = 0;  // the file could not be opened
  ErrorCode readError = 0;  // a read failed (bytes holds what came before)
  bool folder = false;      // the path names a folder
  bool tooLarge = false;    // more than `limit` bytes (bytes holds limit + 1)
};
WholeFile readWholeFile(const std::string& path, std::size_t limit);

enum class OpenRule {
  kExisting,  // the file must exist; opened unchanged, at its start
  kCreateNew  // the file must not exist; an empty file is created (mode 0666 before the umask)
};

struct OpenResult {
  int handle = -1;        // valid when error == 0
  ErrorCode error = 0;    // the refusal of the last attempt
  bool readOnly = false;  // only the read-only retry succeeded
};

// Opens for reading and writing under the rule. When that is refused for
// lack of access (EACCES, EPERM) or a read-only medium (EROFS), tries once
// more under the same rule for reading only.
OpenResult openFile(const std::string& path, OpenRule rule);

// Opens an existing file that the program only reads (the series file).
// A regular file is opened as openFile does under kExisting. A FIFO, a pipe
// (/dev/fd/N) or a character device is opened for reading only: opened for
// writing too, the program would be a writer of its own input, and a FIFO or
// pipe would never reach its end of file. Opening a FIFO waits for a writer.
OpenResult openForInput(const std::string& path);

// Opens for reading only; the file must exist.
OpenResult openForReading(const std::string& path);

// Opens for appending, creating the file when missing (redirected console
// output). Opening a FIFO waits for a reader.
OpenResult openForAppend(const std::string& path);

// The same without waiting and without allocating, for the report path
// (diagnostic log file, redirected error stream): a FIFO that no process has
// open for reading is refused (ENXIO) instead of waited for. The handle stays
// in non-blocking mode: a FIFO that its reader does not empty takes what fits
// at once and refuses the rest (EAGAIN); a regular file is written as usual.
OpenResult openForAppendWithoutWaiting(const char* path);

// True when the handle is open on a regular file. A write of one record to a
// regular file never waits for another process; a write to a pipe, a FIFO,
// a terminal or a device may wait for ever.
bool isRegularFile(int handle);

struct ReadResult {
  std::size_t count = 0;  // bytes delivered; 0 with error 0 is end of file
  ErrorCode error = 0;    // a failed read
};

// Reads up to `size` bytes. Interrupted reads are retried; a handle in
// non-blocking mode is waited on (poll) until input comes, as a blocking
// read would wait, instead of failing with EAGAIN.
ReadResult readBytes(int handle, char* buffer, std::size_t size);

// A check that a thread sets on itself while it opens and reads input that
// may keep it waiting without end (a FIFO without a writer, a writer that
// sends nothing): while it is set, openForReading (and so openForInput) opens
// a FIFO without blocking and then waits for a writer, and readBytes waits
// for input before it reads, each in slices of kWaitSlice milliseconds,
// asking the check after every slice and every signal. When the check
// returns false the wait ends and the open or read fails with ECANCELED.
// Retrying interrupted calls is otherwise right for the program, whose own
// thread takes its signals; a library caller (the Python module) must let
// its interpreter act on Ctrl-C and says so here. Only the thread that set
// the check is affected; the previous check comes back when it ends.
using WaitCheck = bool (*)(void* context);
inline constexpr int kWaitSlice = 100;

class ScopedWaitCheck {
 public:
  ScopedWaitCheck(WaitCheck check, void* context);
  ~ScopedWaitCheck();
  ScopedWaitCheck(const ScopedWaitCheck&) = delete;
  ScopedWaitCheck& operator=(const ScopedWaitCheck&) = delete;

 private:
  WaitCheck previousCheck_;
  void* previousContext_;
};

// Writes all bytes, retrying partial writes and interrupted calls.
// Returns 0, or the error of the write that failed; `written`, when given,
// receives the number of bytes that were written before it failed.
ErrorCode writeAll(int handle, const char* data, std::size_t size, std::size_t* written = nullptr);

// Writes as writeAll does, but never waits for another process: to anything
// but a regular file (a pipe or FIFO nobody empties, a terminal on hold) the
// bytes are written in non-blocking mode, and what cannot be written at once
// is dropped (the error is then EAGAIN). The handle's own mode, which other
// processes may share, is left as it is where the platform allows (the
// stream is opened a second time through /proc/self/fd); otherwise it is set
// non-blocking for this write only. Allocates nothing: for reports.
ErrorCode writeWithoutWaiting(int handle, const char* data, std::size_t size,
                              std::size_t* written = nullptr);

// Takes back the last `count` bytes written through the handle (of a regular
// file): the file is cut back to where they began, and the next write goes
// there. Used when a record or report could be written only in part (a full
// disk, the file size limit), so that a file never ends in half a line.
// Returns 0 or the error.
ErrorCode takeBackLastBytes(int handle, std::size_t count);

// Releases a handle. Returns 0 or the error. Never retried: after a failed
// close the descriptor is gone on Linux, and a retry could close another file.
ErrorCode closeHandle(int handle);

// True when the handle is a terminal (an interactive console).
bool isInteractive(int handle);

// Makes a name absolute against the current folder and folds "." and ".."
// steps lexically, without asking whether anything exists and without
// following links. An absolute name is only folded. A relative name gives
// nothing when the current folder has no name (it was removed, or cannot be
// reached from the root): the name then names no file at all, and putting
// "/" in front of it would name another one.
std::optional<std::string> absoluteName(std::string_view name);

// Moves the standard error stream onto the named file, opened for appending
// as openForAppendWithoutWaiting does. Returns false (and leaves the stream
// as it was) when the file cannot be opened.
bool redirectErrorStream(const char* path);

// ---------------------------------------------------------------- errors and environment

// The platform's own text for an error code, without a line end; nothing
// when the platform has no text for it.
std::optional<std::string> errorText(ErrorCode code);

// The same without allocating (for the report path): the text, which may be
// placed in `buffer` (cut to its size) or be a constant of the platform's;
// nullptr when the platform has no text for the code.
const char* errorText(ErrorCode code, char* buffer, std::size_t size);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

// The same without allocating: the value in the environment, or nullptr.
const char* environmentText(const char* name);

// ---------------------------------------------------------------- memory

// Makes the whole pages inside [begin, begin + bytes) present and writable in
// one call, so that filling them later takes no page fault each. A hint only:
// where the platform cannot (an older kernel), nothing happens.
void populateForWriting(void* begin, std::size_t bytes);

// ---------------------------------------------------------------- traceback

struct StackFrame {
  char module[64];       // file name of the executable or library, without the folder
  std::uint64_t offset;  // code address as an offset from the module's load address
};

// Fills `frames` with the active call frames, innermost first, starting at the
// caller of `walkStack` after passing over `skip` further frames. Returns the
// number of frames filled (0 when the stack cannot be walked).
std::size_t walkStack(StackFrame* frames, std::size_t capacity, std::size_t skip);

// Loads what walkStack needs (the unwinder, which the first walk would load
// with allocations of its own), so that a walk made by a report later
// allocates nothing. Called once at start.
void prepareStackWalk();

// ---------------------------------------------------------------- process

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null on each one
// that is closed. Without this the first file the program opens would be
// given a free standard descriptor, and reports written to the error stream
// (or table lines written to the console) would land in the user's file.
// Allocates nothing and needs nothing set up: call it first thing in `main`.
// When /dev/null cannot be opened either, a closed standard input is given
// the empty end of a pipe and a closed output the writing end of a pipe
// nobody reads, so that the descriptor is still taken.
void openStandardDescriptors();

// Console events, numbered as the reports number them; a shut-down (SIGTERM,
// what `kill`, `timeout` and a system shut-down send) has the console's own
// number for it and no report.
enum class ConsoleEvent { kControlC = 0, kControlBreak = 1, kWindowClose = 2, kShutdown = 6 };

// Blocks, in the calling thread (and so in every thread it starts later),
// those of SIGINT, SIGQUIT, SIGHUP and SIGTERM that the program takes: every
// one whose action was not "ignore" when the program started. A signal
// started as ignored (`nohup`, a background job of a shell) stays ignored:
// blocked, it would wait for the interrupt thread like any other. Called by
// the program before `main` (a .preinit_array entry) and again first thing
// in `main`: a console signal that arrives before the interrupt thread exists
// then waits, pending, for that thread instead of ending the process without
// a report. Allocates nothing and needs nothing set up.
void blockConsoleSignals();

// A test hook, read before `main`: when LAGSF_TEST_START_PAUSE_MS in
// `environment` (the process's, as handed to a .preinit_array entry: the C
// library's own copy may not be set up yet in a dynamically linked program)
// holds a number of milliseconds (at most 60,000), the start waits that long,
// or until a signal the program takes is pending, so that a test can send a
// signal at a known moment before the interrupt thread exists. Does nothing
// otherwise.
void pauseAtStartWhenAsked(char** environment);

// Starts one thread, with a small stack, that waits on a signalfd for the
// signals blockConsoleSignals blocks (it blocks them again first) and calls
// `handler` with the event: SIGINT is control-C, SIGQUIT (Ctrl-\)
// control-BREAK, SIGHUP (the terminal went away) window-CLOSE, SIGTERM a
// shut-down. The handler runs on that thread as ordinary code and is
// expected to end the process. Must be called before any other thread
// exists. When no thread can be had the signals are unblocked again (their
// default action then ends the process) rather than left unheard.
void startInterruptThread(void (*handler)(ConsoleEvent event));

// True when a signal the interrupt thread takes has arrived: it is still
// pending, or the interrupt thread has seen it. The thread marks a signal as
// seen before it takes it from the pending set, so there is no moment at
// which a signal that has arrived is in neither place.
bool consoleInterruptArrived();

// Ends the process as SIGTERM's own action does (the parent sees the run
// ended by SIGTERM): for a shut-down, once the program has put its files in
// order. Never returns.
[[noreturn]] void endAsTerminated();

// Ignores SIGPIPE, so that a write to a closed pipe fails with EPIPE instead
// of killing the process.
void ignoreBrokenPipe();

// Ignores SIGXFSZ, so that a write past the file size limit (ulimit -f) fails
// with EFBIG ("File too large") instead of killing the process.
void ignoreFileSizeLimitSignal();

// Ends the process at once with the status; nothing is flushed or run.
[[noreturn]] void endProcess(int status);

}  // namespace lagsf::platform
