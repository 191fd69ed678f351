// Running lagfit from the studies. See study_run.h.
#include "tools/lagfit/study/study_run.h"

#include <cstddef>
#include <cstdio>

namespace lagsf::study {

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    out.append(buf, n);
  ::pclose(pipe);
  return out;
}

}  // namespace lagsf::study
