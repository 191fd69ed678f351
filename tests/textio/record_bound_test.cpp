// The bound of the record buffer: a record whose line feed lies within
// 256 MiB is delivered whole, one that fills the buffer
// without its line feed ends the run with report 22. Each case reads up to
// 256 MiB into one buffer, so this program of its own carries the label
// "slow" (some seconds; `ctest -LE slow` leaves it out).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "textio/record_input.h"
#include "textio/units.h"

namespace lagsf {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The bound as the program's behaviour has it, written out rather than taken
// from kMaxRecordBuffer, so that a changed bound fails here.
constexpr std::size_t kBound = 256 * kMiB;

// A file of `zeros` NUL bytes followed by `tail`, made sparse (only the tail
// takes disk space), so that a record of hundreds of MiB costs no writing.
void writeSparseFile(const std::string& path, std::size_t zeros, const std::string& tail) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(handle, 0) << path;
  ASSERT_EQ(::ftruncate(handle, static_cast<off_t>(zeros)), 0);
  ASSERT_EQ(::pwrite(handle, tail.data(), tail.size(), static_cast<off_t>(zeros)),
            static_cast<ssize_t>(tail.size()));
  ::close(handle);
}

// Prints each record of the series unit, a record of NUL bytes as its length
// alone, each followed by "|\n", then "<EOF>\n".
void printRecordsOfTheSeries(const std::string& path) {
  connectUnit(kSeriesUnit, makeNameField(path), ConnectRule::OLD);
  Record record;
  while (readRecord(*findUnit(kSeriesUnit), record)) {
    if (record.size > 0 && record.data[0] == '\0' && record.data[record.size - 1] == '\0') {
      std::printf("%zu NUL bytes|\n", record.size);
    } else {
      std::fwrite(record.data, 1, record.size, stdout);
      std::fputs("|\n", stdout);
    }
  }
  std::fputs("<EOF>\n", stdout);
  std::fflush(stdout);
}

TEST(RecordBuffer, RecordsWithinTheBoundAreReadAndLongerOnesAreReport22) {
  struct Case {
    const char* what;
    std::size_t zeros;  // NUL bytes of the first record; a line feed and "short" follow
    int status;
  };
  const Case cases[] = {
      {"200 MiB", 200 * kMiB, 0},
      {"the longest record: its line feed the buffer's last byte", kBound - 1, 0},
      {"its line feed one byte past the buffer", kBound, 22},
  };
  test::TempDir dir;
  const std::string path = dir.file("series.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeSparseFile(path, c.zeros, "\nshort\n");
    test::ChildResult r =
        test::runInChild([&path] { printRecordsOfTheSeries(path); }, test::withoutTraceback());
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r.out, std::to_string(c.zeros) + " NUL bytes|\nshort|\n<EOF>\n");
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(test::visible(r.err),
                test::visible("lagsys: severe (22): input record too long, unit 7, file " + path +
                              "\r\r\n"));
    }
  }
}

}  // namespace
}  // namespace lagsf
