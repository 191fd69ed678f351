// lagfit --jobs: see jobs.h.
#include "tools/lagfit/jobs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "statistics/error.h"

namespace lagsf::lagfit {
namespace {

// One input's child: its pipe, while open, and what it sent.
struct Job {
  pid_t pid = -1;
  // The read end of the pipe; -1 once its end has been reached, which takes the job out of the
  // poll in runJobs.
  int pipe = -1;
  std::string text;
  bool finished = false;
  bool ok = false;
};

// A single write may take only part of the text, so the loop goes on from `done`. The parent uses
// it for descriptor 1 and the child for its pipe, where the Error only turns into status 2.
void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw stats::Error(std::string("cannot write the results to standard output (") +
                         std::strerror(n < 0 ? errno : EIO) + ")");
    }
    done += static_cast<std::size_t>(n);
  }
}

// The closing line feed matters: readFrom takes text without one as cut short.
std::string errorLine(const std::string& name, const std::string& message) {
  return "{\"table\":" + jsonString(name) + ",\"error\":" + jsonString(message) + "}\n";
}

// The child's side: the line, or the error line, down the pipe; status 0
// for a result, 2 for an error.
[[noreturn]] void child(int input, const std::string& name, const InputAnalysis& analyse, int fd) {
  int status = 0;
  std::string text;
  try {
    text = analyse(input);
  } catch (const stats::Error& e) {
    text = errorLine(name, e.what());
    const std::string report = std::string("lagfit: ") + e.what() + "\n";
    const ssize_t ignored = ::write(2, report.data(), report.size());
    (void)ignored;  // the line says it too
    status = 2;
  } catch (const std::bad_alloc&) {
    text = errorLine(name,
                     "out of memory: the input or the resamples need more memory than "
                     "lagfit may have (a smaller --resamples or fewer --jobs need less)");
    status = 2;
  }
  try {
    writeAll(fd, text);
  } catch (const stats::Error&) {
    status = 2;
  }
  // _Exit skips static destructors, exit handlers and stdio flushing, so output buffers copied
  // from the parent by fork are not written a second time.
  std::_Exit(status);
}

Job start(int input, const std::string& name, const InputAnalysis& analyse) {
  int fds[2];
  if (::pipe(fds) != 0)
    throw stats::Error(std::string("--jobs: cannot make a pipe (") + std::strerror(errno) + ")");
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Saved before the closes, which may themselves change errno.
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw stats::Error(std::string("--jobs: cannot start a process (") + std::strerror(error) +
                       ")");
  }
  if (pid == 0) {
    ::close(fds[0]);
    child(input, name, analyse, fds[1]);
  }
  ::close(fds[1]);
  // The parent's copy of the write end is closed by now, before any later fork, so no other child
  // inherits it and the pipe ends when this child does.
  Job job;
  job.pid = pid;
  job.pipe = fds[0];
  return job;
}

// Reads what the job's pipe holds; at its end, waits for the child.
void readFrom(Job& job, const std::string& name) {
  char buffer[65536];
  const ssize_t n = ::read(job.pipe, buffer, sizeof buffer);
  // Nothing is lost here: the job stays open and the next poll comes back to it.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n > 0) {
    job.text.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  ::close(job.pipe);
  job.pipe = -1;
  int status = 0;
  // The pipe has ended, so the child is exiting or gone and the wait is short; it also keeps the
  // child from staying a zombie.
  while (::waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
  }
  job.finished = true;
  job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A child killed halfway through its write leaves a part without the line feed; that part is
  // replaced whole, so the output stays valid JSON Lines.
  const bool line = !job.text.empty() && job.text.back() == '\n';
  if (!line) {
    const std::string how =
        WIFSIGNALED(status)
            ? std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")"
            : "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    job.text = errorLine(name, "the analysis ended without a result: " + how);
    job.ok = false;
  }
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Needs `jobs` of at least 1, since with 0 no input would start and the loop would not end. Inputs
// before `written` are done with, those from there to `next` are running or waiting for their
// turn, and the rest have not started.
bool runJobs(const std::vector<std::string>& names, int jobs, const InputAnalysis& analyse) {
  const int inputs = static_cast<int>(names.size());
  std::vector<Job> all(static_cast<std::size_t>(inputs));
  int next = 0;     // the next input to start
  int written = 0;  // the inputs whose lines are written
  int running = 0;
  bool ok = true;
  while (written < inputs) {
    while (running < jobs && next < inputs) {
      all[static_cast<std::size_t>(next)] =
          start(next, names[static_cast<std::size_t>(next)], analyse);
      ++next;
      ++running;
    }
    std::vector<pollfd> watched;
    std::vector<int> which;
    for (int i = written; i < next; ++i) {
      const Job& job = all[static_cast<std::size_t>(i)];
      if (job.pipe >= 0) {
        watched.push_back(pollfd{job.pipe, POLLIN, 0});
        which.push_back(i);
      }
    }
    if (!watched.empty()) {
      // After EINTR every revents is still the 0 it was set to, so the loop below skips all of
      // them and the poll is made again.
      if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
        throw stats::Error(std::string("--jobs: cannot wait for the jobs (") +
                           std::strerror(errno) + ")");
      for (std::size_t w = 0; w < watched.size(); ++w) {
        // Any event counts, not just POLLIN: a child that exits without sending anything may show
        // only as POLLHUP.
        if (watched[w].revents == 0) continue;
        Job& job = all[static_cast<std::size_t>(which[w])];
        readFrom(job, names[static_cast<std::size_t>(which[w])]);
        // The place is free as soon as the child ends, even if its line must wait. With 2 jobs and
        // a slow input 0, inputs 1, 2 and 3 can run in turn while their lines are held in memory.
        if (job.finished) --running;
      }
    }
    // The lines that are ready, in order.
    while (written < next && all[static_cast<std::size_t>(written)].finished) {
      Job& job = all[static_cast<std::size_t>(written)];
      writeAll(1, job.text);
      ok = ok && job.ok;
      job.text.clear();
      // clear alone keeps the capacity, which would add up over many inputs.
      job.text.shrink_to_fit();
      ++written;
    }
  }
  return ok;
}

}  // namespace lagsf::lagfit
