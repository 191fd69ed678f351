// Typed names that name no file the program may open: a NUL byte inside the
// name, and a relative name once the current folder has been removed. Each
// is refused with its report before anything is opened or created.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/dialogue.h"
#include "tests/support/temp_dir.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::kCounted1500;
using test::kPrompt1;
using test::kPrompt2;
using test::kPrompt3;
using test::kStart;
using test::LiveChild;
using test::TempDir;
using namespace std::string_literals;

std::string seriesOf(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += std::to_string((i * i) % 1009) + ".5\n";  // period 1009: no lag sum is zero
  return text;
}

ChildOptions options(const std::string& cwd, std::string answers = {}) {
  ChildOptions o = test::withoutTraceback(std::move(answers));
  o.cwd = cwd;
  return o;
}

// ---------------------------------------------------------------- a NUL inside a typed name

TEST(TypedNames, ANulInsideANameIsReport43AndOpensNothing) {
  struct Case {
    const char* what;
    std::string answers;
    std::string out;
    std::string err;  // @DIR@ stands for the folder
    int status;
    std::vector<const char*> absent;   // files that must not be made
    std::vector<const char*> present;  // files that must be made
  };
  const std::string full = kPrompt1 + kPrompt2 + kPrompt3 + kCounted1500 + kStart;
  const std::string nulTable = "ta\0ble.tab"s;
  const Case cases[] = {
      {"the table name",
       "s.dat\n1500\n" + nulTable + "\n",
       full,
       "lagsys: severe (43): file name specification error, unit 8, file @DIR@/" + nulTable +
           "\r\r\n",
       43,
       {"ta"},
       {}},
      {"the series name, whose prefix exists",
       "s.dat\0old\n1500\n"s,
       kPrompt1 + kPrompt2,
       "lagsys: severe (43): file name specification error, unit 7, file @DIR@/s.dat" + "\0old"s +
           "\r\r\n",
       43,
       {},
       {}},
      {"NULs after the name are dropped like blanks",
       "s.dat\n1500\n" + "t.tab\0\0  \0"s + "\n",
       full,
       "",
       0,
       {},
       {"t.tab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("s.dat", seriesOf(1500));
    ChildResult r = test::runProgram(test::programPath(), options(dir.path(), c.answers));
    std::string err = c.err;
    if (std::size_t at = err.find("@DIR@"); at != std::string::npos) err.replace(at, 5, dir.path());
    EXPECT_EQ(r.out, c.out) << test::visible(r.out);
    EXPECT_EQ(r.err, err) << test::visible(r.err);
    EXPECT_EQ(r.status, c.status);
    for (const char* name : c.absent)
      EXPECT_FALSE(dir.exists(name)) << name;
    for (const char* name : c.present)
      EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read("s.dat"), seriesOf(1500));
  }
}

// ---------------------------------------------------------------- the current folder removed

TEST(TypedNames, ARelativeNameAfterTheFolderWasRemovedIsReport29) {
  // The run starts in a folder that is removed while it waits for the series
  // name. A relative name then names no file: before, it was taken as a name
  // in the root folder, and the table landed there.
  TempDir kept;
  kept.write("s.dat", seriesOf(1500));
  const std::string probe = "lagsf-probe-" + std::to_string(::getpid()) + ".tab";
  struct Case {
    const char* what;
    std::string answers;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"the series", "s.dat\n1500\n", kPrompt1 + kPrompt2,
       "lagsys: severe (29): file not found, unit 7, file s.dat\r\r\n"},
      {"the table", kept.file("s.dat") + "\n1500\n" + probe + "\n",
       kPrompt1 + kPrompt2 + kPrompt3 + kCounted1500 + kStart,
       "lagsys: severe (29): file not found, unit 8, file " + probe + "\r\r\n"},
      {"a folder step back out of it", kept.file("s.dat") + "\n1500\n../" + probe + "\n",
       kPrompt1 + kPrompt2 + kPrompt3 + kCounted1500 + kStart,
       "lagsys: severe (29): file not found, unit 8, file ../" + probe + "\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string work = dir.file("work");
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    LiveChild child(test::programPath(), options(work));
    ASSERT_TRUE(child.waitForOutput(kPrompt1));
    ASSERT_EQ(::rmdir(work.c_str()), 0);
    child.send(c.answers);
    ChildResult r = child.finish();
    EXPECT_EQ(r.out, c.out) << test::visible(r.out);
    EXPECT_EQ(r.err, c.err) << test::visible(r.err);
    EXPECT_EQ(r.status, 29);
    const std::string inRoot = "/" + probe;
    EXPECT_NE(::access(inRoot.c_str(), F_OK), 0) << "the table was made in the root folder";
    ::unlink(inRoot.c_str());
    EXPECT_NE(::access(dir.file(probe).c_str(), F_OK), 0);
    ::unlink(dir.file(probe).c_str());
  }
}

}  // namespace
}  // namespace lagsf
