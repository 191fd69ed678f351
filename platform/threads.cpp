// Worker threads: the usable cores, and placing threads on processors
// (Linux: sched_getaffinity, sched_getcpu, pthread_setaffinity_np). See
// threads.h.
#include "platform/threads.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"

namespace lagsf::platform {
namespace {

// The calling thread's limit on its cores; 0: none.
thread_local int coreLimit = 0;

std::atomic<int> running{0};
std::atomic<int> most{0};
std::atomic<int> started{0};

// Writes the most to the file LAGSF_TEST_THREAD_RECORD names, when it names
// one. Called only when the most grows, which happens a few times a run, so
// the environment is read each time (a test sets it in a forked child).
void recordMost() {
  const char* file = environmentText("LAGSF_TEST_THREAD_RECORD");
  if (file == nullptr || *file == '\0') return;
  static std::mutex writing;
  const std::lock_guard<std::mutex> hold(writing);
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d\n", most.load());
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t ignored = ::write(fd, text, static_cast<std::size_t>(length));
  (void)ignored;  // a test hook: a failed write shows as a missing record
  ::close(fd);
}

void countStart() {
  started.fetch_add(1, std::memory_order_relaxed);
  const int now = running.fetch_add(1, std::memory_order_relaxed) + 1;
  int seen = most.load(std::memory_order_relaxed);
  while (now > seen && !most.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  if (now > seen) recordMost();
}

void countEnd() {
  running.fetch_sub(1, std::memory_order_relaxed);
}

// The processors of the calling thread's affinity mask; 1 when the system
// will not tell.
int maskedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  // A kernel built for more processors than cpu_set_t holds wants a larger
  // mask (EINVAL); the answer is never worth an allocation failure.
  for (int size = 2 * CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* larger = CPU_ALLOC(size);
    if (larger == nullptr) return 1;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, larger);
    const bool known = ::sched_getaffinity(0, bytes, larger) == 0;
    const int count = known ? CPU_COUNT_S(bytes, larger) : 0;
    CPU_FREE(larger);
    if (known) return count;
  }
  return 1;
}

}  // namespace

int usableCores() {
  int cores = maskedProcessors();
  if (cores < 1) cores = 1;
  return coreLimit > 0 && coreLimit < cores ? coreLimit : cores;
}

CoreLimit::CoreLimit(int most) : outer_(coreLimit) {
  if (most > 0 && (outer_ == 0 || most < outer_)) coreLimit = most;
}

CoreLimit::~CoreLimit() {
  coreLimit = outer_;
}

ThreadRecord threadRecord() {
  return {running.load(std::memory_order_relaxed), most.load(std::memory_order_relaxed),
          started.load(std::memory_order_relaxed)};
}

void resetThreadRecord() {
  most.store(running.load(std::memory_order_relaxed), std::memory_order_relaxed);
  started.store(0, std::memory_order_relaxed);
}

bool Thread::start(void (*body)(void*), void* argument, int processor) {
  if (started_) return false;
  body_ = body;
  argument_ = argument;
  auto run = [](void* self) -> void* {
    auto* thread = static_cast<Thread*>(self);
    // Pinned for good, the thread would wait behind any other job on its
    // processor while another one idles; so the caller's set is given back.
    if (thread->placed_)
      ::pthread_setaffinity_np(::pthread_self(), sizeof thread->allowed_, &thread->allowed_);
    thread->body_(thread->argument_);
    countEnd();
    return nullptr;
  };
  countStart();
  placed_ = false;
  if (processor >= 0 && processor < CPU_SETSIZE) {
    CPU_ZERO(&allowed_);
    pthread_attr_t attributes;
    if (::pthread_getaffinity_np(::pthread_self(), sizeof allowed_, &allowed_) == 0 &&
        CPU_ISSET(processor, &allowed_) && ::pthread_attr_init(&attributes) == 0) {
      cpu_set_t only;
      CPU_ZERO(&only);
      CPU_SET(processor, &only);
      if (::pthread_attr_setaffinity_np(&attributes, sizeof only, &only) == 0) {
        placed_ = true;
        started_ = ::pthread_create(&id_, &attributes, run, this) == 0;
      }
      ::pthread_attr_destroy(&attributes);
      if (started_) return true;
      placed_ = false;
    }
  }
  // No placement to be had (or the processor was refused): anywhere.
  started_ = ::pthread_create(&id_, nullptr, run, this) == 0;
  if (!started_) countEnd();
  return started_;
}

void Thread::join() {
  if (!started_) return;
  // A worker about to end ends sooner than a sleeping joiner is woken.
  if (!watchFor(kWatchTime, [this] { return ::pthread_tryjoin_np(id_, nullptr) == 0; }))
    ::pthread_join(id_, nullptr);
  started_ = false;
}

std::vector<int> allowedProcessors() {
  std::vector<int> processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

int currentProcessor() {
  return ::sched_getcpu();
}

std::vector<int> otherProcessors() {
  std::vector<int> others = allowedProcessors();
  const int current = currentProcessor();
  std::erase(others, current);
  return others;
}

bool startCurrentThreadOn(int processor) {
  if (processor < 0 || processor >= CPU_SETSIZE) return false;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) != 0) return false;
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(processor, &only);
  // The call returns with the thread already running on `processor`.
  if (::pthread_setaffinity_np(::pthread_self(), sizeof only, &only) != 0) return false;
  // Pinned for good, a worker would wait behind any other job on that
  // processor while the other one idles; so the old set is given back.
  ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
  return true;
}

}  // namespace lagsf::platform
