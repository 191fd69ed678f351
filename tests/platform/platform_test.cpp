// The platform layer: name folding, writes that the platform takes in
// pieces or interrupts, and error texts.
#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lagsf::platform
