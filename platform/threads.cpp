// Placing worker threads on processors (Linux: sched_getaffinity,
// sched_getcpu, pthread_setaffinity_np). See threads.h.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>

namespace lagsf::platform {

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
    return nullptr;
  };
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
