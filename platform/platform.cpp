// Linux implementation of the platform layer. See platform.h.
//
// Must never: write to the standard streams on its own, allocate in
// walkStack, or leave SIGINT, SIGQUIT or SIGHUP unblocked in a thread that
// does the run's work (they are taken by the interrupt thread alone).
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
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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
  return SystemCalls{realOpen, realRead, realWrite, realClose};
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
  if (::fstat(fd, &info) == 0) {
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
      ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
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
  // Not waiting was for the open only: a report is written whole.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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
  return ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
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
      int polled = ::poll(&ready, 1, -1);
      if (polled < 0 && errno != EINTR) return ReadResult{0, static_cast<ErrorCode>(errno)};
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

ErrorCode takeBackLastBytes(int handle, std::size_t count) {
  if (count == 0) return 0;
  const off_t end = ::lseek(handle, 0, SEEK_CUR);
  if (end < 0) return errno;
  const off_t start = end - static_cast<off_t>(count);
  if (start < 0) return EINVAL;
  if (::ftruncate(handle, start) != 0) return errno;
  if (::lseek(handle, start, SEEK_SET) < 0) return errno;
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

std::string absoluteName(std::string_view name) {
  std::string joined;
  if (name.empty() || name.front() != '/') {
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) {
        cwd.assign(1, '\0');
        break;
      }
      cwd.resize(cwd.size() * 2);
    }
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

sigset_t consoleSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGHUP);
  return set;
}

ConsoleEvent eventOf(int signal) {
  return signal == SIGINT    ? ConsoleEvent::kControlC
         : signal == SIGQUIT ? ConsoleEvent::kControlBreak
                             : ConsoleEvent::kWindowClose;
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
  sigset_t set = consoleSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool consoleInterruptArrived() {
  // The pending set first, the mark second: the thread sets the mark before
  // it takes the signal out of the pending set.
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) == 0 &&
      (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGQUIT) == 1 ||
       sigismember(&pending, SIGHUP) == 1)) {
    return true;
  }
  return gInterruptSeen.load();
}

void startInterruptThread(void (*handler)(ConsoleEvent event)) {
  gInterruptHandler = handler;
  sigset_t set = consoleSignals();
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

}  // namespace lagsf::platform
