// The platform layer: name folding, writes that the platform takes in
// pieces or interrupts, and error texts.
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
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

// Every file call of the platform layer goes through the table: a test can
// make the look at a name, the look at a handle, the wait for input and the
// cut-back of a file fail.
TEST(SystemCalls, TheLooksTheWaitAndTheCutBackCanBeMadeToFail) {
  test::ChildResult r = test::runInChild([] {
    char path[] = "/tmp/lagsf-seam-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, "0123456789", 10) != 10) ::_exit(100);
    int wrong = 0;
    systemCalls().fstat = [](int, struct ::stat*) { return -EIO; };
    if (isRegularFile(fd)) wrong |= 1;  // a handle that cannot be looked at is no regular file
    systemCalls().stat = [](const char*, struct ::stat*) { return -ENOENT; };
    systemCalls().open = [](const char*, int, unsigned) { return -ENOENT; };
    if (openForInput(path).error != ENOENT) wrong |= 2;
    systemCalls().ftruncate = [](int, long long) { return -EIO; };
    if (takeBackLastBytes(fd, 4) != EIO) wrong |= 4;
    systemCalls().lseek = [](int, long long, int) -> long long { return -ESPIPE; };
    if (takeBackLastBytes(fd, 4) != ESPIPE) wrong |= 8;
    // A read in non-blocking mode waits in poll; a poll that fails ends the read.
    systemCalls().read = [](int, void*, std::size_t) -> long { return -EAGAIN; };
    systemCalls().poll = [](struct ::pollfd*, unsigned long, int) { return -ENOMEM; };
    char buffer[4];
    if (readBytes(fd, buffer, sizeof buffer).error != ENOMEM) wrong |= 16;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size != 10) wrong |= 32;  // nothing was cut for real
    ::unlink(path);
    ::_exit(wrong);
  });
  EXPECT_EQ(r.status, 0);
}

// A wait check that gives up after `limit` calls, counting them.
struct GivingUp {
  int calls = 0;
  int limit = 0;
  static bool check(void* self) {
    GivingUp& g = *static_cast<GivingUp*>(self);
    return ++g.calls < g.limit;
  }
};

// A FIFO without a writer: blocking, the open would wait for ever. With a
// wait check the open waits in slices and ends with ECANCELED when the check
// says so; without one the check is never asked.
TEST(WaitCheck, EndsTheWaitForAWriterOfAFifo) {
  char folder[] = "/tmp/lagsf_wait_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  GivingUp giveUp{0, 3};
  {
    const ScopedWaitCheck check(GivingUp::check, &giveUp);
    const OpenResult opened = openForInput(fifo);
    EXPECT_EQ(opened.error, ECANCELED);
    EXPECT_EQ(opened.handle, -1);
  }
  EXPECT_EQ(giveUp.calls, 3);
  // A regular file opens at once and reads as before, check or not.
  const std::string file = std::string(folder) + "/plain";
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::write(out, "1\n", 2), 2);
  ::close(out);
  GivingUp never{0, 1};
  {
    const ScopedWaitCheck check(GivingUp::check, &never);
    const OpenResult opened = openForInput(file);
    ASSERT_EQ(opened.error, 0);
    char buffer[8];
    const ReadResult got = readBytes(opened.handle, buffer, sizeof buffer);
    EXPECT_EQ(got.count, 2u);
    closeHandle(opened.handle);
  }
  EXPECT_EQ(never.calls, 0);
  ::unlink(file.c_str());
  ::unlink(fifo.c_str());
  ::rmdir(folder);
}

// A writer that sends nothing: the read waits in slices and ends with
// ECANCELED; once the check is gone (its scope ended), input reads as usual.
TEST(WaitCheck, EndsTheWaitForInputAndEndsWithItsScope) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  char buffer[8];
  GivingUp giveUp{0, 2};
  {
    const ScopedWaitCheck check(GivingUp::check, &giveUp);
    const ReadResult got = readBytes(ends[0], buffer, sizeof buffer);
    EXPECT_EQ(got.error, ECANCELED);
    EXPECT_EQ(got.count, 0u);
  }
  EXPECT_EQ(giveUp.calls, 2);
  ASSERT_EQ(::write(ends[1], "abc", 3), 3);
  const ReadResult got = readBytes(ends[0], buffer, sizeof buffer);
  EXPECT_EQ(got.count, 3u);
  EXPECT_EQ(giveUp.calls, 2);
  ::close(ends[0]);
  ::close(ends[1]);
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
