// Placing worker threads on processors (Linux: sched_getaffinity,
// sched_getcpu, pthread_setaffinity_np). See threads.h.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>

namespace lagsf::platform {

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

bool placeCurrentThread(int processor) {
  if (processor < 0 || processor >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

}  // namespace lagsf::platform
