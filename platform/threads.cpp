// Placing worker threads on processors (Linux: sched_getaffinity,
// sched_getcpu, pthread_setaffinity_np). See threads.h.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>

namespace lagsf::platform {

bool Thread::start(void (*body)(void*), void* argument) {
  if (started_) return false;
  body_ = body;
  argument_ = argument;
  auto run = [](void* self) -> void* {
    auto* thread = static_cast<Thread*>(self);
    thread->body_(thread->argument_);
    return nullptr;
  };
  started_ = ::pthread_create(&id_, nullptr, run, this) == 0;
  return started_;
}

void Thread::join() {
  if (!started_) return;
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
