// The platform layer: name folding, writes that the platform takes in
// pieces or interrupts, and error texts.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child.h"

namespace lagsf::platform {
namespace {

TEST(AbsoluteName, FoldsLexically) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string here(cwd);
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"a.dat", here + "/a.dat"},
      {"./a.dat", here + "/a.dat"},
      {"x/../a.dat", here + "/a.dat"},
      {"/a//b/./c", "/a/b/c"},
      {"/../a", "/a"},
      {"/a/b/..", "/a"},
      {"/", "/"},
      {"dir/", here + "/dir/"},
      {"my data.txt", here + "/my data.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(absoluteName(c.name), c.expected) << c.name;
}

TEST(AbsoluteName, NoneForARelativeNameWhenTheCurrentFolderIsGone) {
  // In a child, so that the test's own folder stays where it is.
  test::ChildResult r = test::runInChild([] {
    char made[] = "/tmp/lagsf-gone-XXXXXX";
    if (::mkdtemp(made) == nullptr || ::chdir(made) != 0 || ::rmdir(made) != 0) ::_exit(2);
    const bool relativeRefused = !absoluteName("probe.tab") && !absoluteName("../probe.tab") &&
                                 !absoluteName("") && !absoluteName(".");
    const bool absoluteKept =
        absoluteName("/x/../probe.tab") == std::optional<std::string>("/probe.tab");
    ::_exit(relativeRefused && absoluteKept ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
}

// A write that the platform takes a few bytes at a time, interrupted now and then.
std::string gWritten;
int gCalls = 0;
long piecemealWrite(int, const void* data, std::size_t size) {
  if (++gCalls % 3 == 0) return -EINTR;
  std::size_t n = size < 3 ? size : 3;
  gWritten.append(static_cast<const char*>(data), n);
  return static_cast<long>(n);
}
long fullDiskWrite(int, const void*, std::size_t) {
  return -ENOSPC;
}

TEST(WriteAll, RetriesPartialAndInterruptedWrites) {
  SystemCalls saved = systemCalls();
  systemCalls().write = piecemealWrite;
  gWritten.clear();
  EXPECT_EQ(writeAll(5, "0123456789abcdef", 16), 0);
  EXPECT_EQ(gWritten, "0123456789abcdef");
  systemCalls().write = fullDiskWrite;
  EXPECT_EQ(writeAll(5, "x", 1), ENOSPC);
  systemCalls() = saved;
}

TEST(ErrorText, KnownAndUnknownCodes) {
  EXPECT_EQ(errorText(ENOENT).value_or("?"), "No such file or directory");
  EXPECT_EQ(errorText(EISDIR).value_or("?"), "Is a directory");
  EXPECT_FALSE(errorText(123456).has_value());
}

// True when `fd` is open on the same file as `other` (device and inode).
bool sameFile(int fd, const struct stat& other) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino &&
         st.st_rdev == other.st_rdev;
}

TEST(OpenStandardDescriptors, FillsClosedOnesWithTheNullDeviceAndLeavesOpenOnes) {
  // Each combination of closed standard descriptors, as bits 0..2. The child
  // answers through its exit status: bit n set when descriptor n is wrong.
  for (int closedSet = 0; closedSet < 8; ++closedSet) {
    test::ChildResult r = test::runInChild([closedSet] {
      struct stat before[3];
      for (int fd = 0; fd < 3; ++fd)
        ::fstat(fd, &before[fd]);
      struct stat null;
      if (::stat("/dev/null", &null) != 0) ::_exit(100);
      const int lowestFree = ::dup(0);
      ::close(lowestFree);
      for (int fd = 0; fd < 3; ++fd)
        if (closedSet & (1 << fd)) ::close(fd);
      openStandardDescriptors();
      int wrong = 0;
      for (int fd = 0; fd < 3; ++fd) {
        const struct stat& expected = (closedSet & (1 << fd)) ? null : before[fd];
        if (!sameFile(fd, expected)) wrong |= 1 << fd;
      }
      // Nothing beyond the three may have been left open by the call.
      const int lowestFreeAfter = ::dup(0);
      if (lowestFreeAfter != lowestFree) wrong |= 8;
      ::_exit(wrong);
    });
    EXPECT_EQ(r.status, 0) << "closed set " << closedSet;
  }
}

TEST(ConsoleSignals, OneThatArrivesBeforeTheInterruptThreadWaitsForIt) {
  // Blocked first thing, a Ctrl-C that comes while the process is still
  // starting stays pending and reaches the interrupt thread once it exists,
  // instead of ending the process without a report.
  test::ChildResult r = test::runInChild([] {
    blockConsoleSignals();
    ::kill(::getpid(), SIGINT);  // process-directed, as from the terminal
    startInterruptThread([](ConsoleEvent event) { ::_exit(50 + static_cast<int>(event)); });
    ::sleep(10);
    ::_exit(99);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 50);
}

}  // namespace
}  // namespace lagsf::platform
