// Unit connections: name resolution, the open rules, the mapping of refusals
// to reports, closing, and the normal end, run as the program runs them.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traceback.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::runInChild;
using test::TempDir;

// ---------------------------------------------------------------- name resolution

struct NameCase {
  // The text as entered, with its blanks; the expected name below has them stripped but keeps the
  // letter case.
  const char* typed;
  ResolvedName::Kind kind;
  const char* resolved;  // "@/" stands for the current folder and a slash
};

// The current folder is known only at run time, so the tables use a mark for it. In folder /tmp,
// "@/data.txt" becomes "/tmp/data.txt"; text without the mark is returned as it is.
std::string expand(const char* resolved) {
  std::string s(resolved);
  // rfind with position 0 tests only for a prefix, so an "@/" further inside a name would be left
  // alone.
  if (s.rfind("@/", 0) == 0) {
    char cwd[4096];
    EXPECT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    s = std::string(cwd) + "/" + s.substr(2);
  }
  return s;
}

TEST(ResolveName, StripsFoldsAndRecognisesReservedWords) {
  using K = ResolvedName::Kind;
  // The rows fix three rules together. Blanks are stripped, but a tab is part of the name. Dot
  // parts are resolved in the text alone, so "sub/./x/../table.dat" works though no such folders
  // exist. Which endings a reserved word may carry depends on the word: "con.txt" is the console,
  // "user.dat" a file.
  const NameCase cases[] = {
      {"data.txt", K::kFile, "@/data.txt"},
      {"   data.txt", K::kFile, "@/data.txt"},     // leading blanks dropped
      {"\tdata.txt", K::kFile, "@/\tdata.txt"},    // a leading tab stays
      {"my data.txt", K::kFile, "@/my data.txt"},  // inner blank kept
      {"data.txt    ", K::kFile, "@/data.txt"},    // trailing blanks
      {"sub/./x/../table.dat", K::kFile, "@/sub/table.dat"},
      {"/abs/../abs/y", K::kFile, "/abs/y"},
      {"", K::kFile, ""},  // no default name
      {"      ", K::kFile, ""},
      {"CON", K::kStandardOutput, "CON"},
      {"con.txt", K::kStandardOutput, "con.txt"},  // CON with an ending still counts
      {"Con.", K::kStandardOutput, "Con."},
      {"conout$", K::kStandardOutput, "conout$"},
      {"conout$.txt", K::kFile, "@/conout$.txt"},  // CONOUT$ with an ending: a file
      {"USER", K::kStandardOutput, "USER"},
      {"user.dat", K::kFile, "@/user.dat"},
      {"user.", K::kStandardOutput, "user."},  // a lone dot counts for every word
      {"CONIN$", K::kStandardInput, "CONIN$"},
      {"ERR", K::kStandardError, "ERR"},
      {"err.log", K::kFile, "@/err.log"},
      {"nul", K::kDevice, "nul"},
      {"NUL.dat", K::kDevice, "NUL.dat"},
      {"nul.a.b", K::kFile, "@/nul.a.b"},  // only the last ending counts
      {"LPT1.txt", K::kFile, "@/LPT1.txt"},
      {"COM2.x", K::kDevice, "COM2.x"},
      {"./NUL", K::kFile, "@/NUL"},  // a folder part: never reserved
      {"  aux  ", K::kDevice, "aux"},
  };
  for (const NameCase& c : cases) {
    ResolvedName r = resolveName(c.typed);
    EXPECT_EQ(r.kind, c.kind) << "typed: [" << c.typed << "]";
    // A reserved word keeps its typed spelling in the name, so "con.txt" is not folded to CON;
    // reports can then show what was entered.
    EXPECT_EQ(r.name, expand(c.resolved)) << "typed: [" << c.typed << "]";
    EXPECT_FALSE(r.tooLong);
  }
}

TEST(ResolveName, TrailingNulsInTheFieldAreDropped) {
  // 8 characters, 3 NULs and 53 blanks make the 64 characters of a dialogue field. The NULs stand
  // before the padding, so stripping blanks alone would leave them in the name.
  std::string field("data.txt");
  field.append(3, '\0');
  field.append(53, ' ');
  EXPECT_EQ(resolveName(field).name, expand("@/data.txt"));
}

// Port numbers in the names start at 1 and the device files at 0, so com4 is ttyS3 and LPT3 is
// lp2. The names without a number take the first device.
TEST(ResolveName, DevicePaths) {
  EXPECT_EQ(resolveName("NUL").devicePath, "/dev/null");
  EXPECT_EQ(resolveName("aux").devicePath, "/dev/ttyS0");
  EXPECT_EQ(resolveName("com4").devicePath, "/dev/ttyS3");
  EXPECT_EQ(resolveName("prn").devicePath, "/dev/lp0");
  EXPECT_EQ(resolveName("LPT3").devicePath, "/dev/lp2");
}

TEST(ResolveName, LongNames) {
  // An absolute form of 257 characters or more falls back to the stripped name;
  // a stripped name over 256 characters is refused (report 43).
  std::string absolute256 = "/" + std::string(255, 'a');
  // The slash counts, so this name is exactly 256 characters long, the longest that is accepted.
  EXPECT_EQ(resolveName(absolute256).name, absolute256);
  EXPECT_FALSE(resolveName(absolute256).tooLong);
  std::string absolute257 = "/" + std::string(256, 'a');
  // One character more: the absolute form is too long, and so is the stripped name it falls back
  // to.
  EXPECT_TRUE(resolveName(absolute257).tooLong);
  // A longer name (only the environment can give one) is refused, not cut:
  // cutting it would name another file.
  std::string relative(300, 'b');
  ResolvedName r = resolveName(relative);
  // The name is still cut to 256 characters so that a report can show it. tooLong is what tells
  // the caller not to open it.
  EXPECT_EQ(r.name, std::string(256, 'b'));
  EXPECT_TRUE(r.tooLong);
}

TEST(ResolveName, RelativeNameInADeepFolderIsUsedAsTyped) {
  // When the absolute form would pass 256 characters, the stripped name is
  // used unchanged (and the platform resolves it against the current folder).
  TempDir dir;
  std::string deep = dir.path();
  // Each step adds 41 characters until the folder has at least 250. With the 10 of "/table.dat"
  // the absolute form is then at least 260 characters, past the limit of 256.
  while (deep.size() < 250) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  ChildOptions o;
  o.cwd = deep;
  // A child is used because the folder must be the current one, and changing it here would affect
  // later tests.
  test::ChildResult r = runInChild(
      [] {
        ResolvedName resolved = resolveName("  table.dat");
        // The verdict travels as the exit status, since an expectation that failed inside the
        // child would not reach the test.
        platform::endProcess(resolved.name == "table.dat" && !resolved.tooLong ? 0 : 1);
      },
      o);
  EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------- connection refusals

ChildOptions quiet(const TempDir& dir) {
  // Working in the temporary folder keeps relative names apart between tests, and without a
  // traceback the error stream can be compared exactly.
  ChildOptions o;
  o.cwd = dir.path();
  o.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  return o;
}

// A refusal ends the child inside connectUnit with the report number as its status. If the
// connection is accepted, endRun gives 0 instead, so the two outcomes cannot be mistaken for each
// other.
ChildResult connectInChild(std::int32_t unit, const std::string& name, ConnectRule rule,
                           const ChildOptions& options) {
  return runInChild(
      [&] {
        connectUnit(unit, makeNameField(name), rule);
        endRun();
      },
      options);
}

TEST(ConnectUnit, MissingFileUnderOldIsReport29WithTraceback) {
  TempDir dir;
  // Built by hand rather than with quiet, because this test needs the traceback left on.
  ChildOptions options;
  options.cwd = dir.path();
  ChildResult r = connectInChild(kSeriesUnit, "missing.dat", ConnectRule::OLD, options);
  EXPECT_EQ(r.status, 29);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::beforeTraceback(r.err), "lagsys: severe (29): file not found, unit 7, file " +
                                              dir.file("missing.dat") + "\r\r\n");
  EXPECT_EQ(test::tracebackLayoutError(test::tracebackOf(r.err)), "") << test::visible(r.err);
}

struct RefusalCase {
  const char* what;
  // Puts the folder into the state the refusal needs, before the child starts.
  std::function<void(const TempDir&)> prepare;
  const char* typed;
  ConnectRule rule;
  int status;
  // A function rather than a text, because the report shows the absolute path and the temporary
  // folder is created only when the row runs. The lambdas capture nothing, so they convert to a
  // plain function pointer.
  std::string (*expected)(const TempDir&);
};

TEST(ConnectUnit, RefusalsMapToTheirReports) {
  // Refusals with a report of their own print that line alone. The folder typed as a file name
  // falls to the general report 30, and only there does a reason line come first.
  const RefusalCase cases[] = {
      {"existing file under NEW", [](const TempDir& d) { d.write("table.dat", "keep\r\n"); },
       "table.dat", ConnectRule::NEW, 10,
       [](const TempDir& d) {
         return "lagsys: severe (10): cannot overwrite existing file, unit 8, file " +
                d.file("table.dat") + "\r\r\n";
       }},
      {"folder that does not exist", [](const TempDir&) {}, "nofolder/table.dat", ConnectRule::NEW,
       29,
       [](const TempDir& d) {
         return "lagsys: severe (29): file not found, unit 8, file " +
                d.file("nofolder/table.dat") + "\r\r\n";
       }},
      {"a file used as a folder", [](const TempDir& d) { d.write("plain", "x"); },
       "plain/table.dat", ConnectRule::OLD, 29,
       [](const TempDir& d) {
         return "lagsys: severe (29): file not found, unit 8, file " + d.file("plain/table.dat") +
                "\r\r\n";
       }},
      {"a folder typed as a file name",
       [](const TempDir& d) { ::mkdir(d.file("adir").c_str(), 0755); }, "adir", ConnectRule::OLD,
       30,
       [](const TempDir& d) {
         return "lagsys: Is a directory\r\r\nlagsys: severe (30): open failure, unit 8, file " +
                d.file("adir") + "\r\r\n";
       }},
      {"an empty name", [](const TempDir&) {}, "", ConnectRule::OLD, 29,
       [](const TempDir&) {
         // An empty name is not completed with the current folder, so the report ends with nothing
         // after "file ".
         return std::string("lagsys: severe (29): file not found, unit 8, file \r\r\n");
       }},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir);
    // Remembers the file's content where the row made one, so that a refusal under NEW can be
    // shown not to have truncated it.
    std::string before = dir.exists("table.dat") ? dir.read("table.dat") : "";
    ChildResult r = connectInChild(kTableUnit, c.typed, c.rule, quiet(dir));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.expected(dir)) << test::visible(r.err);
    EXPECT_EQ(r.out, "");
    if (!before.empty()) {
      EXPECT_EQ(dir.read("table.dat"), before);  // left exactly as it was
    }
  }
}

TEST(ConnectUnit, NameOver256CharactersIsReport43) {
  TempDir dir;
  // With the slash this is 301 characters; the report shows the first 256.
  std::string name = "/" + std::string(300, 'x');
  ChildResult r = runInChild(
      [&] {
        // The dialogue field holds 64 characters; a redirected console unit
        // takes its name from the environment and can be longer.
        unitForStatement(kConsoleInputUnit);
        endRun();
      },
      [&] {
        // The options need one more variable than quiet gives, so a lambda called on the spot
        // builds them inside the argument.
        ChildOptions o = quiet(dir);
        o.env.push_back({"LAG_READ", name});
        return o;
      }());
  EXPECT_EQ(r.status, 43);
  EXPECT_EQ(r.err, "lagsys: severe (43): file name specification error, unit -4, file " +
                       name.substr(0, 256) + "\r\r\n");
}

// The seam: open refuses for lack of access, as it would for a user without
// rights (the tests run as root, who may open anything).
int refuseWrite(const char* path, int flags, unsigned mode) {
  // The access mode must be masked out and compared, because O_RDONLY is zero on the usual
  // platforms and cannot be tested as a flag. A refusal is returned as a negative errno value.
  if ((flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  // The call goes to the real table. Going through systemCalls() would come back to this function
  // without end.
  return platform::realSystemCalls().open(path, flags, mode);
}
// Refuses the read-only retry as well, so no way of opening the file is left.
int refuseAll(const char*, int, unsigned) {
  return -EACCES;
}
// An errno value without a report of its own, which therefore ends in the general open failure.
int refuseBusy(const char*, int, unsigned) {
  return -ETXTBSY;
}
// The same shape as refuseWrite with the error of a read-only file system, which must lead to the
// same retry.
int refuseRofs(const char* path, int flags, unsigned mode) {
  if ((flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  return platform::realSystemCalls().open(path, flags, mode);
}

TEST(ConnectUnit, ReadOnlyRetryConnectsReadOnly) {
  for (auto refuse : {refuseWrite, refuseRofs}) {
    TempDir dir;
    dir.write("series.dat", "1.5\n");
    ChildResult r = runInChild(
        [&] {
          // The table is replaced inside the child, so the test process and the later tests keep
          // the real calls.
          platform::systemCalls().open = refuse;
          connectUnit(kSeriesUnit, makeNameField("series.dat"), ConnectRule::OLD);
          UnitConnection* c = findUnit(kSeriesUnit);
          char byte = 0;
          // The null test comes first, so a missing connection gives false instead of a crash.
          // Reading the "1" of "1.5" shows that the handle works and is not merely marked
          // read-only.
          bool readable = c && c->readOnly && ::read(c->handle, &byte, 1) == 1 && byte == '1';
          closeUnit(kSeriesUnit);
          platform::endProcess(readable ? 0 : 1);
        },
        quiet(dir));
    EXPECT_EQ(r.status, 0) << test::visible(r.err);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ConnectUnit, AccessRefusedEvenReadOnlyIsReport9) {
  TempDir dir;
  dir.write("series.dat", "1.5\n");
  ChildResult r = runInChild(
      [&] {
        // Must be set before connectUnit, which makes both its first attempt and its retry through
        // this table.
        platform::systemCalls().open = refuseAll;
        connectUnit(kSeriesUnit, makeNameField("series.dat"), ConnectRule::OLD);
        endRun();
      },
      quiet(dir));
  EXPECT_EQ(r.status, 9);
  // Report 9 names the cause itself, so no reason line stands before it, unlike report 30 for the
  // busy file.
  EXPECT_EQ(r.err, "lagsys: severe (9): permission to access file denied, unit 7, file " +
                       dir.file("series.dat") + "\r\r\n");
}

TEST(ConnectUnit, UnnamedRefusalIsReport30AfterTheReasonLine) {
  TempDir dir;
  dir.write("series.dat", "1.5\n");
  ChildResult r = runInChild(
      [&] {
        platform::systemCalls().open = refuseBusy;
        connectUnit(kSeriesUnit, makeNameField("series.dat"), ConnectRule::OLD);
        endRun();
      },
      quiet(dir));
  EXPECT_EQ(r.status, 30);
  // "Text file busy" is the platform's text for ETXTBSY. It is the only place where the report
  // tells the real cause.
  EXPECT_EQ(r.err, "lagsys: Text file busy\r\r\nlagsys: severe (30): open failure, unit 7, file " +
                       dir.file("series.dat") + "\r\r\n");
}

TEST(ConnectUnit, NewCreatesAnEmptyFileAndCloseKeepsIt) {
  TempDir dir;
  ChildResult r = runInChild(
      [&] {
        // The leading blanks must be gone from the file's name, which the final read of
        // "table.dat" confirms.
        connectUnit(kTableUnit, makeNameField("  table.dat"), ConnectRule::NEW);
        UnitConnection* c = findUnit(kTableUnit);
        platform::writeAll(c->handle, "ab\r\n", 4);
        closeUnit(kTableUnit);
        // A closed unit must leave the table, or its slot would stay taken and a later connect
        // would find the old connection.
        if (findUnit(kTableUnit) != nullptr) platform::endProcess(1);
        endRun();
      },
      quiet(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The bytes written before the close are there in full, and CR LF is kept as given.
  EXPECT_EQ(dir.read("table.dat"), "ab\r\n");
}

TEST(ConnectUnit, AFullUnitTableRefusesTheNextUnitAndKeepsTheOthers) {
  // Eight units fill the table; a ninth is refused with report 30 before
  // any file is made, instead of taking the place of a connected unit.
  TempDir dir;
  ChildResult r = runInChild(
      [&] {
        for (char unit = '1'; unit <= '8'; ++unit) {
          // The array has no closing NUL, so the length 2 must be passed along with it. For unit
          // '3' the name is "u3" and the number '3' - '0' = 3.
          const char name[] = {'u', unit};
          connectUnit(unit - '0', makeNameField(std::string_view(name, 2)), ConnectRule::NEW);
        }
        connectUnit(9, makeNameField("u9"), ConnectRule::NEW);
        // Reached only if the ninth unit was accepted; status 1 then differs from the expected 30.
        platform::endProcess(1);
      },
      quiet(dir));
  EXPECT_EQ(r.status, 30);
  // There is no reason line, since the refusal comes from the full table and not from the
  // platform.
  EXPECT_EQ(r.err, "lagsys: severe (30): open failure, unit 9, file " + dir.file("u9") + "\r\r\n");
  EXPECT_FALSE(dir.exists("u9"));
}

TEST(ConnectUnit, ReservedNamesTakeTheStreamsAndDevices) {
  TempDir dir;
  ChildResult r = runInChild(
      [&] {
        // The same unit is used for three names in turn, so each round also needs the close before
        // it to have freed the unit.
        for (const char* name : {"CON", "nul", "con.txt"}) {
          connectUnit(kTableUnit, makeNameField(name), ConnectRule::NEW);
          UnitConnection* c = findUnit(kTableUnit);
          std::string line = std::string(name) + "\r\n";
          platform::writeAll(c->handle, line.data(), line.size());
          closeUnit(kTableUnit);
        }
        // A standard stream is never released by a close.
        platform::writeAll(platform::kStandardOutput, "still open\r\n", 12);
        endRun();
      },
      quiet(dir));
  EXPECT_EQ(r.status, 0) << test::visible(r.err);
  // The line written to nul is discarded, so only the two console names and the last line arrive.
  EXPECT_EQ(r.out, "CON\r\ncon.txt\r\nstill open\r\n");
  // NEW would create a file for an ordinary name; reserved words must leave nothing in the folder.
  EXPECT_FALSE(dir.exists("CON"));
  EXPECT_FALSE(dir.exists("con.txt"));
  EXPECT_FALSE(dir.exists("nul"));
}

// Returns an error without releasing the handle, which does no harm here because the child ends
// right after.
int failClose(int) {
  return -EIO;
}

TEST(CloseUnit, RefusedReleaseIsReport28WithReason) {
  TempDir dir;
  ChildResult r = runInChild(
      [&] {
        connectUnit(kTableUnit, makeNameField("table.dat"), ConnectRule::NEW);
        // Replaced only after connecting, so the file is really created and the close is the one
        // step that fails.
        platform::systemCalls().close = failClose;
        // The report ends the child here with status 28; reaching endRun would give 0.
        closeUnit(kTableUnit);
        endRun();
      },
      quiet(dir));
  EXPECT_EQ(r.status, 28);
  EXPECT_EQ(r.err,
            "lagsys: Input/output error\r\r\nlagsys: severe (28): CLOSE error, unit 8, file " +
                dir.file("table.dat") + "\r\r\n");
  // A failed close must not remove the new file.
  EXPECT_TRUE(dir.exists("table.dat"));
}

TEST(ConsoleUnits, ConnectAtFirstUseWithTheirNames) {
  TempDir dir;
  ChildResult r = runInChild(
      [&] {
        UnitConnection& in = unitForStatement(kConsoleInputUnit);
        UnitConnection& out = unitForStatement(kConsoleOutputUnit);
        // The child writes what it found to its standard output, so one comparison in the test
        // covers names, handles and the standard stream marks.
        std::string text = in.resolvedName + " " + std::to_string(in.handle) + " " +
                           out.resolvedName + " " + std::to_string(out.handle) +
                           (in.standardStream && out.standardStream ? " std" : "");
        platform::writeAll(1, text.data(), text.size());
        endRun();
      },
      quiet(dir));
  EXPECT_EQ(r.out, "CONIN$ 0 CONOUT$ 1 std");
  EXPECT_EQ(r.status, 0);
}

// LAG_PRINT and LAG_READ put files in place of the two console streams. Earlier text in the
// transcript shows that output is added at the end, and the single byte in the answers shows where
// input comes from.
TEST(ConsoleUnits, LagPrintAppendsAndLagReadReads) {
  TempDir dir;
  dir.write("answers.txt", "x");
  dir.write("transcript.txt", "earlier\r\n");
  ChildOptions o = quiet(dir);
  o.env.push_back({"LAG_PRINT", "transcript.txt"});
  o.env.push_back({"LAG_READ", "answers.txt"});
  ChildResult r = runInChild(
      [&] {
        // The variable is looked up when the unit is first used, so the unit is connected here
        // without any connectUnit call.
        UnitConnection& out = unitForStatement(kConsoleOutputUnit);
        platform::writeAll(out.handle, "later\r\n", 7);
        UnitConnection& in = unitForStatement(kConsoleInputUnit);
        char byte = 0;
        if (::read(in.handle, &byte, 1) != 1 || byte != 'x') platform::endProcess(1);
        endRun();
      },
      o);
  EXPECT_EQ(r.status, 0) << test::visible(r.err);
  // Nothing may reach the real standard output once LAG_PRINT has taken its place.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.read("transcript.txt"), "earlier\r\nlater\r\n");
}

TEST(ConsoleUnits, MissingLagReadFileIsReport29ForTheConsoleInputUnit) {
  TempDir dir;
  ChildOptions o = quiet(dir);
  o.env.push_back({"LAG_READ", "answers.txt"});
  ChildResult r = runInChild(
      [&] {
        // The redirected file is opened at this first use, so the missing file is reported here,
        // before anything is read.
        unitForStatement(kConsoleInputUnit);
        endRun();
      },
      o);
  EXPECT_EQ(r.status, 29);
  // The report keeps the console unit's number -4 but shows the file's absolute path in place of
  // CONIN$.
  EXPECT_EQ(r.err, "lagsys: severe (29): file not found, unit -4, file " + dir.file("answers.txt") +
                       "\r\r\n");
}

TEST(EndRun, PrintsNothingAndEndsWithZero) {
  TempDir dir;
  // No unit was ever used and the text layer was not started, so the normal end must also work
  // with nothing to close.
  ChildResult r = runInChild([] { endRun(); }, quiet(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace lagsf
