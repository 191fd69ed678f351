// Linux implementation of the platform layer. See platform.h.
//
// Must never: write to the standard streams on its own, allocate in
// walkStack, or leave SIGINT, SIGQUIT, SIGHUP or SIGTERM unblocked in a
// thread that does the run's work (they are taken by the interrupt thread
// alone), unless the program was started with them ignored.
#include "platform/platform.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lagsf::platform {

namespace {

int realOpen(const char* path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path, flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? fd : -errno;
}

long realRead(int handle, void* buffer, std::size_t size) {
  ssize_t n = ::read(handle, buffer, size);
  return n >= 0 ? static_cast<long>(n) : -errno;
}

long realWrite(int handle, const void* buffer, std::size_t size) {
  ssize_t n = ::write(handle, buffer, size);
  return n >= 0 ? static_cast<long>(n) : -errno;
}

int realClose(int handle) {
  return ::close(handle) == 0 ? 0 : -errno;
}

long long realLseek(int handle, long long offset, int whence) {
  const off_t at = ::lseek(handle, static_cast<off_t>(offset), whence);
  return at >= 0 ? static_cast<long long>(at) : -errno;
}

int realFtruncate(int handle, long long length) {
  return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : -errno;
}

int realStat(const char* path, struct ::stat* status) {
  return ::stat(path, status) == 0 ? 0 : -errno;
}

int realFstat(int handle, struct ::stat* status) {
  return ::fstat(handle, status) == 0 ? 0 : -errno;
}

int realPoll(struct ::pollfd* handles, unsigned long count, int timeoutMilliseconds) {
  const int ready = ::poll(handles, static_cast<nfds_t>(count), timeoutMilliseconds);
  return ready >= 0 ? ready : -errno;
}

SystemCalls gCalls = realSystemCalls();

// The waiting check of this thread (ScopedWaitCheck), none by default.
thread_local WaitCheck tWaitCheck = nullptr;
thread_local void* tWaitContext = nullptr;

// Waits until `handle` has input or its writers are gone, in slices, asking
// this thread's check after each; false when the check ends the wait.
bool waitForInput(int handle) {
  for (;;) {
    pollfd ready{handle, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kWaitSlice);
    if (polled > 0) return true;  // input, end of input or an error: the read tells
    if (polled < 0 && errno != EINTR) return true;
    if (!tWaitCheck(tWaitContext)) return false;
  }
}

OpenResult openWith(const std::string& path, int flags, unsigned mode) {
  OpenResult result;
  int fd = gCalls.open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd >= 0) {
    result.handle = fd;
  } else {
    result.error = -fd;
  }
  return result;
}

}  // namespace

SystemCalls realSystemCalls() {
  return SystemCalls{realOpen,      realRead, realWrite, realClose, realLseek,
                     realFtruncate, realStat, realFstat, realPoll};
}

SystemCalls& systemCalls() {
  return gCalls;
}

WholeFile readWholeFile(const std::string& path, std::size_t limit) {
  WholeFile file;
  const bool standardInput = path == "-";
  int fd = 0;
  if (!standardInput) {
    fd = gCalls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
      file.openError = -fd;
      return file;
    }
  }
  struct stat info {};
  if (gCalls.fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      file.folder = true;
    } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
      // One allocation for a regular file; its size may still change.
      const auto size = static_cast<std::size_t>(info.st_size);
      file.bytes.reserve((size < limit ? size : limit) + 1);
    }
  }
  char buffer[65536];
  while (!file.folder && file.bytes.size() <= limit) {
    const std::size_t room = limit + 1 - file.bytes.size();
    const long got = gCalls.read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got == -EINTR) continue;
    if (got < 0) {
      file.readError = static_cast<ErrorCode>(-got);
      break;
    }
    if (got == 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  file.tooLarge = file.bytes.size() > limit;
  if (!standardInput) gCalls.close(fd);
  return file;
}

OpenResult openFile(const std::string& path, OpenRule rule) {
  const int ruleFlags = rule == OpenRule::kCreateNew ? (O_CREAT | O_EXCL) : 0;
  OpenResult result = openWith(path, O_RDWR | ruleFlags, 0666);
  if (result.error == EACCES || result.error == EPERM || result.error == EROFS) {
    // Lack of access or a write-protected medium: the file may still be
    // readable, and the series file is only read.
    OpenResult retry = openWith(path, O_RDONLY | ruleFlags, 0666);
    if (retry.error == 0) {
      retry.readOnly = true;
      return retry;
    }
    return retry;
  }
  return result;
}

OpenResult openForInput(const std::string& path) {
  struct stat st;
  const bool stream =
      gCalls.stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
  if (stream) return openForReading(path);
  OpenResult result = openFile(path, OpenRule::kExisting);
  if (result.error == 0 && !result.readOnly && !isRegularFile(result.handle)) {
    // Replaced by a FIFO or a device between the look and the open.
    gCalls.close(result.handle);
    return openForReading(path);
  }
  return result;
}

OpenResult openForReading(const std::string& path) {
  if (tWaitCheck == nullptr) {
    OpenResult result = openWith(path, O_RDONLY, 0);
    result.readOnly = result.error == 0;
    return result;
  }
  // Not blocking, a FIFO opens at once; its writer is then waited for here,
  // where the check is asked, and the handle reads with waiting again.
  OpenResult result = openWith(path, O_RDONLY | O_NONBLOCK, 0);
  if (result.error != 0) return result;
  struct stat st;
  if (::fstat(result.handle, &st) == 0 && S_ISFIFO(st.st_mode) && !waitForInput(result.handle)) {
    gCalls.close(result.handle);
    return OpenResult{-1, ECANCELED, false};
  }
  const int flags = ::fcntl(result.handle, F_GETFL);
  if (flags >= 0) ::fcntl(result.handle, F_SETFL, flags & ~O_NONBLOCK);
  result.readOnly = true;
  return result;
}

OpenResult openForAppend(const std::string& path) {
  return openWith(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
}

OpenResult openForAppendWithoutWaiting(const char* path) {
  OpenResult result;
  int fd = gCalls.open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    result.error = -fd;
    return result;
  }
  // Left non-blocking: a reader that holds a FIFO open but does not empty it
  // must not hold a report, and Ctrl-C with it, for ever. A regular file
  // ignores the mode.
  result.handle = fd;
  return result;
}

ScopedWaitCheck::ScopedWaitCheck(WaitCheck check, void* context)
    : previousCheck_(tWaitCheck), previousContext_(tWaitContext) {
  tWaitCheck = check;
  tWaitContext = context;
}

ScopedWaitCheck::~ScopedWaitCheck() {
  tWaitCheck = previousCheck_;
  tWaitContext = previousContext_;
}

bool isRegularFile(int handle) {
  struct stat st;
  return gCalls.fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

ReadResult readBytes(int handle, char* buffer, std::size_t size) {
  if (tWaitCheck != nullptr && !waitForInput(handle)) return ReadResult{0, ECANCELED};
  for (;;) {
    long n = gCalls.read(handle, buffer, size);
    if (n >= 0) return ReadResult{static_cast<std::size_t>(n), 0};
    if (n == -EINTR) continue;
    if (n == -EAGAIN || n == -EWOULDBLOCK) {
      // A descriptor in non-blocking mode (a standard input shared with a
      // program that set it so): wait for input as a blocking read would.
      pollfd ready{handle, POLLIN, 0};
      const int polled = gCalls.poll(&ready, 1, -1);
      if (polled < 0 && polled != -EINTR) return ReadResult{0, static_cast<ErrorCode>(-polled)};
      continue;
    }
    return ReadResult{0, static_cast<ErrorCode>(-n)};
  }
}

ErrorCode writeAll(int handle, const char* data, std::size_t size, std::size_t* written) {
  std::size_t done = 0;
  ErrorCode error = 0;
  while (done < size) {
    long n = gCalls.write(handle, data + done, size - done);
    if (n < 0) {
      if (n == -EINTR) continue;
      error = static_cast<ErrorCode>(-n);
      break;
    }
    if (n == 0) {
      error = EIO;  // a write that takes nothing would loop for ever
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return error;
}

ErrorCode writeWithoutWaiting(int handle, const char* data, std::size_t size,
                              std::size_t* written) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (isRegularFile(handle) || (flags >= 0 && (flags & O_NONBLOCK) != 0)) {
    return writeAll(handle, data, size, written);
  }
  // A second open file description of the same pipe, FIFO, terminal or
  // device, in non-blocking mode of its own: the shared one keeps its mode.
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle);
  const int own = gCalls.open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (own >= 0) {
    const ErrorCode error = writeAll(own, data, size, written);
    gCalls.close(own);
    return error;
  }
  // No /proc, a socket, no descriptor to spare, or a pipe with no reader
  // left (whose write fails at once anyway): the shared description is made
  // non-blocking for this write only.
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  const ErrorCode error = writeAll(handle, data, size, written);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags);
  return error;
}

ErrorCode takeBackLastBytes(int handle, std::size_t count) {
  if (count == 0) return 0;
  const long long end = gCalls.lseek(handle, 0, SEEK_CUR);
  if (end < 0) return static_cast<ErrorCode>(-end);
  const long long start = end - static_cast<long long>(count);
  if (start < 0) return EINVAL;
  if (const int cut = gCalls.ftruncate(handle, start); cut < 0) return -cut;
  if (const long long at = gCalls.lseek(handle, start, SEEK_SET); at < 0) {
    return static_cast<ErrorCode>(-at);
  }
  return 0;
}

ErrorCode closeHandle(int handle) {
  int rc = gCalls.close(handle);
  // Don't retry close on EINTR: the descriptor is released either way on Linux.
  if (rc == -EINTR) return 0;
  return rc < 0 ? -rc : 0;
}

bool isInteractive(int handle) {
  return ::isatty(handle) == 1;
}

std::optional<std::string> absoluteName(std::string_view name) {
  std::string joined;
  if (name.empty() || name.front() != '/') {
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      // ENOENT: the folder was removed; anything else but a short buffer
      // leaves no name to put in front either.
      if (errno != ERANGE) return std::nullopt;
      cwd.resize(cwd.size() * 2);
    }
    // Linux may answer "(unreachable)/..." for a folder outside the root.
    if (cwd[0] != '/') return std::nullopt;
    joined = cwd.data();
    joined += '/';
  }
  joined.append(name);

  // Fold "." and ".." steps and repeated slashes, lexically.
  std::vector<std::string_view> steps;
  std::string_view rest(joined);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string folded;
  for (std::string_view step : steps) {
    folded += '/';
    folded.append(step);
  }
  if (folded.empty()) folded.push_back('/');
  // A name that ends in a slash keeps it, so "dir/" still names a folder.
  if (joined.size() > 1 && joined.back() == '/' && folded.back() != '/') folded += '/';
  return folded;
}

bool redirectErrorStream(const char* path) {
  OpenResult opened = openForAppendWithoutWaiting(path);
  if (opened.error != 0) return false;
  bool moved = ::dup2(opened.handle, kStandardError) >= 0;
  gCalls.close(opened.handle);
  return moved;
}

const char* errorText(ErrorCode code, char* buffer, std::size_t size) {
  // The GNU strerror_r returns a pointer to the text, which may not be the buffer.
  const char* text = ::strerror_r(code, buffer, size);
  if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return nullptr;
  return text;
}

std::optional<std::string> errorText(ErrorCode code) {
  char buffer[256];
  const char* text = errorText(code, buffer, sizeof buffer);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

const char* environmentText(const char* name) {
  return std::getenv(name);
}

std::optional<std::string> environmentValue(const char* name) {
  const char* value = environmentText(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void populateForWriting(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t kPage = 4096;
  const auto start = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kPage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}

namespace {

// The loaded module (the program or a shared library) that holds a code
// address, found among the program headers of every loaded module. This
// works in a static program too, where dladdr knows no module.
struct ModuleOfAddress {
  std::uintptr_t address = 0;
  const char* name = nullptr;  // "" for the program itself
  std::uintptr_t base = 0;     // load address: file offsets are counted from it
  bool found = false;
};

int matchModule(struct dl_phdr_info* info, std::size_t, void* data) {
  auto* wanted = static_cast<ModuleOfAddress*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (wanted->address >= start && wanted->address - start < segment.p_memsz) {
      wanted->name = info->dlpi_name != nullptr ? info->dlpi_name : "";
      wanted->base = info->dlpi_addr;
      wanted->found = true;
      return 1;
    }
  }
  return 0;
}

// Copies a NUL-terminated name into `to[0, size)`, cut to fit, always ended.
void copyName(char* to, std::size_t size, const char* from) {
  std::size_t n = 0;
  for (; n + 1 < size && from[n] != '\0'; ++n)
    to[n] = from[n];
  to[n] = '\0';
}

// The file name of the running program, without the folder: the target of
// /proc/self/exe (the file addr2line must read), or the name it was started
// under when /proc is not there. Found once; no allocation.
const char* programFileName() {
  static char name[256];
  if (name[0] == '\0') {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const char* found = program_invocation_short_name;
    if (n > 0) {
      path[n] = '\0';
      const char* slash = std::strrchr(path, '/');
      found = slash != nullptr ? slash + 1 : path;
    }
    copyName(name, sizeof name, found);
  }
  return name;
}

}  // namespace

__attribute__((noinline)) std::size_t walkStack(StackFrame* frames, std::size_t capacity,
                                                std::size_t skip) {
  constexpr std::size_t kMaxDepth = 64;
  void* addresses[kMaxDepth];
  // Frame 0 is walkStack itself.
  int depth = ::backtrace(addresses, static_cast<int>(kMaxDepth));
  std::size_t filled = 0;
  for (int i = 1 + static_cast<int>(skip); i < depth && filled < capacity; ++i) {
    StackFrame& frame = frames[filled++];
    // A return address points after the call; step back into the calling
    // instruction so that addr2line names the right line.
    const auto address = reinterpret_cast<std::uintptr_t>(addresses[i]) - 1;
    ModuleOfAddress module;
    module.address = address;
    ::dl_iterate_phdr(matchModule, &module);
    const char* name = "";
    if (module.found) {
      name = module.name[0] == '\0' ? programFileName() : module.name;
    }
    const char* slash = std::strrchr(name, '/');
    if (slash != nullptr) name = slash + 1;
    copyName(frame.module, sizeof frame.module, name);
    // The offset from the module's load address is the address addr2line
    // takes for a position-independent module; a program linked at a fixed
    // address has load address 0 and keeps its own addresses.
    frame.offset = module.found ? address - module.base : address;
  }
  return filled;
}

void prepareStackWalk() {
  void* addresses[4];
  ::backtrace(addresses, 4);
}

namespace {

void (*gInterruptHandler)(ConsoleEvent) = nullptr;

constexpr std::size_t kInterruptStack = 256 * 1024;

// Set by the interrupt thread when a console signal has arrived.
std::atomic<bool> gInterruptSeen{false};

// The signals the program takes, fixed by the first call: SIGINT, SIGQUIT,
// SIGHUP and SIGTERM, less those the program was started with ignored.
// Static storage that needs no constructor, so that it is usable before main.
sigset_t gTakenSignals;
std::atomic<bool> gTakenSignalsKnown{false};

constexpr int kTakenSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

const sigset_t& consoleSignals() {
  if (!gTakenSignalsKnown.load()) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTakenSignals) {
      // Only "ignore" and the default action survive exec. An ignored signal
      // is dropped when it is sent, unless it is blocked: then it waits like
      // any other, and the interrupt thread would take it. So it is left
      // alone, ignored as the program's starter asked.
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&set, signal);
    }
    gTakenSignals = set;
    gTakenSignalsKnown.store(true);
  }
  return gTakenSignals;
}

ConsoleEvent eventOf(int signal) {
  switch (signal) {
    case SIGINT:
      return ConsoleEvent::kControlC;
    case SIGQUIT:
      return ConsoleEvent::kControlBreak;
    case SIGTERM:
      return ConsoleEvent::kShutdown;
    default:
      return ConsoleEvent::kWindowClose;
  }
}

bool takenSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  const sigset_t& taken = consoleSignals();
  for (int signal : kTakenSignals) {
    if (sigismember(&taken, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

void* interruptThread(void*) {
  sigset_t set = consoleSignals();
  // A signalfd lets the thread see that a signal has arrived (the descriptor
  // becomes readable) before it takes the signal out of the pending set, and
  // mark it as seen in between; see consoleInterruptArrived.
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
  for (;;) {
    int signal = 0;
    if (fd >= 0) {
      // Not through the replaceable table: a test that makes a read's poll
      // fail must not take the console interrupts with it.
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) <= 0) continue;
      gInterruptSeen.store(true);
      signalfd_siginfo info{};
      if (::read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      signal = static_cast<int>(info.ssi_signo);
    } else {
      if (::sigwait(&set, &signal) != 0) continue;
      gInterruptSeen.store(true);
    }
    if (gInterruptHandler != nullptr) gInterruptHandler(eventOf(signal));
  }
  return nullptr;
}

}  // namespace

void blockConsoleSignals() {
  ::pthread_sigmask(SIG_BLOCK, &consoleSignals(), nullptr);
}

void pauseAtStartWhenAsked(char** environment) {
  constexpr char kName[] = "LAGSF_TEST_START_PAUSE_MS=";
  const char* value = nullptr;
  for (char** entry = environment; entry != nullptr && *entry != nullptr && value == nullptr;
       ++entry) {
    if (std::strncmp(*entry, kName, sizeof kName - 1) == 0) value = *entry + sizeof kName - 1;
  }
  if (value == nullptr) return;
  long milliseconds = std::strtol(value, nullptr, 10);
  if (milliseconds > 60000) milliseconds = 60000;
  for (long waited = 0; waited < milliseconds && !takenSignalPending(); ++waited) {
    const timespec step{0, 1000000};
    ::nanosleep(&step, nullptr);
  }
}

bool consoleInterruptArrived() {
  // The pending set first, the mark second: the thread sets the mark before
  // it takes the signal out of the pending set.
  return takenSignalPending() || gInterruptSeen.load();
}

void startInterruptThread(void (*handler)(ConsoleEvent event)) {
  gInterruptHandler = handler;
  const sigset_t& set = consoleSignals();
  // Every one of them started as ignored: nothing to wait for.
  if (::sigisemptyset(&set) == 1) return;
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The thread only makes the interrupt report, from fixed buffers: a small
  // stack does, and it can still be had when memory is short (the default
  // of 8 MiB cannot under a tight address-space limit).
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, kInterruptStack);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, &attributes, interruptThread, nullptr) == 0;
  ::pthread_attr_destroy(&attributes);
  if (started) {
    ::pthread_detach(thread);
  } else {
    // Without the thread the signals would stay blocked for ever; give them
    // back their default action rather than make the program deaf to Ctrl-C.
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

namespace {

bool descriptorIsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Fills the closed descriptor `fd` (every lower one is already open, so
// the next descriptor handed out is `fd`) with something harmless.
void occupyDescriptor(int fd) {
  int opened;
  do {
    opened = ::open("/dev/null", O_RDWR);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    // pipe() takes the two lowest free descriptors: `fd` and one above it.
    // Keep the end that suits the stream on `fd`.
    if (fd == kStandardInput) {
      ::close(ends[1]);  // reading end on 0: end of file at once
      return;
    }
    // Writing end wanted on `fd`: give it the lower number.
    ::dup2(ends[1], ends[0]);
    ::close(ends[1]);
    return;
  }
  if (opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

void openStandardDescriptors() {
  for (int fd = kStandardInput; fd <= kStandardError; ++fd) {
    if (!descriptorIsOpen(fd)) occupyDescriptor(fd);
  }
}

void ignoreBrokenPipe() {
  ::signal(SIGPIPE, SIG_IGN);
}

void ignoreFileSizeLimitSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

void endProcess(int status) {
  ::_exit(status);
}

void endAsTerminated() {
  // SIGTERM's default action, on this thread, where it alone is unblocked:
  // it ends the whole process.
  ::signal(SIGTERM, SIG_DFL);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
  ::raise(SIGTERM);
  ::_exit(128 + SIGTERM);  // only if the signal could not be made
}

}  // namespace lagsf::platform
