// Record input and line input: how bytes become records on a series file and
// on piped standard input, what the name statement makes of a line, and the
// reports at end of input and on a failing read (exact error-stream bytes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "textio/list_input.h"
#include "textio/record_input.h"
#include "textio/units.h"

namespace lagsf {
namespace {

// Writes every record of the connection, each followed by "|\n", then "<EOF>\n".
void printAllRecords(UnitConnection& connection) {
  Record record;
  while (readRecord(connection, record)) {
    std::fwrite(record.data, 1, record.size, stdout);
    std::fputs("|\n", stdout);
  }
  std::fputs("<EOF>\n", stdout);
  std::fflush(stdout);
}

struct RecordCase {
  const char* name;
  std::string bytes;
  std::string records;
};

const RecordCase kRecordCases[] = {
    {"crlf", "a\r\nb\r\n", "a|\nb|\n<EOF>\n"},
    {"lf", "a\nb\n", "a|\nb|\n<EOF>\n"},
    {"two carriage returns", "12\r\r\n", "12\r|\n<EOF>\n"},
    {"inner carriage return", "a\rb\r\n", "a\rb|\n<EOF>\n"},
    {"byte 26 ends the input", "1\n\x1a\n2\n", "1|\n<EOF>\n"},
    {"byte 26 with crlf", "1\r\n\x1a\r\n2\r\n", "1|\n<EOF>\n"},
    {"byte 26 as last bytes", "1\n\x1a", "1|\n<EOF>\n"},
    {"byte 26 among others", "\x1a\x1a\n\x1a \n", "\x1a\x1a|\n\x1a |\n<EOF>\n"},
    {"last line without line feed", "a\nlast", "a|\nlast|\n<EOF>\n"},
    {"last line ending in a carriage return", "a\nlast\r", "a|\nlast|\n<EOF>\n"},
    {"empty and blank records", "\n \n\t\n\r\n", "|\n |\n\t|\n|\n<EOF>\n"},
    {"empty input", "", "<EOF>\n"},
    {"record longer than the buffer", std::string(300000, 'x') + "\nshort\n",
     std::string(300000, 'x') + "|\nshort|\n<EOF>\n"},
};

TEST(RecordInput, SeriesFileRecords) {
  test::TempDir dir;
  for (const RecordCase& c : kRecordCases) {
    dir.write("series.dat", c.bytes);
    const std::string path = dir.file("series.dat");
    test::ChildResult r = test::runInChild([&] {
      connectUnit(kSeriesUnit, makeNameField(path), ConnectRule::OLD);
      printAllRecords(*findUnit(kSeriesUnit));
    });
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_TRUE(r.out == c.records) << c.name << ": " << test::visible(r.out.substr(0, 200));
  }
}

// Standard input that is not a terminal is read a byte at a time; the
// records must be the same.
TEST(RecordInput, StandardInputRecords) {
  for (bool pipe : {true, false}) {
    for (const RecordCase& c : kRecordCases) {
      test::ChildResult r =
          test::runInChild([] { printAllRecords(unitForStatement(kConsoleInputUnit)); },
                           test::withoutTraceback(c.bytes, pipe));
      EXPECT_EQ(r.err, "") << c.name;
      EXPECT_TRUE(r.out == c.records) << c.name << (pipe ? " (pipe)" : " (file)") << ": "
                                      << test::visible(r.out.substr(0, 200));
    }
  }
}

// A platform read that fails: the reason line, then report 39 on the unit.
long failingRead(int, void*, std::size_t) {
  return -EIO;
}

TEST(RecordInput, FailedReadEndsTheRunWith39) {
  test::TempDir dir;
  dir.write("series.dat", "1.5\n");
  const std::string path = dir.file("series.dat");
  test::ChildResult series = test::runInChild(
      [&] {
        connectUnit(kSeriesUnit, makeNameField(path), ConnectRule::OLD);
        platform::systemCalls().read = failingRead;
        float value = 0;
        ListInput(kSeriesUnit, value, true);
        std::puts("returned");
      },
      test::withoutTraceback());
  EXPECT_EQ(series.out, "");
  EXPECT_EQ(series.err,
            "lagsys: Input/output error\r\r\n"
            "lagsys: severe (39): error during read, unit 7, file " +
                path + "\r\r\n");
  EXPECT_EQ(series.status, 39);

  test::ChildResult console = test::runInChild(
      [] {
        platform::systemCalls().read = failingRead;
        NameField field;
        LineInput(kConsoleInputUnit, field);
        std::puts("returned");
      },
      test::withoutTraceback("data.txt\n", true));
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err,
            "lagsys: Input/output error\r\r\n"
            "lagsys: severe (39): error during read, unit -4, file CONIN$\r\r\n");
  EXPECT_EQ(console.status, 39);
}

// ------------------------------------------------------------ LineInput

// Reads names until the run ends, printing each field between brackets.
test::ChildResult readNames(const std::string& input) {
  return test::runInChild(
      [] {
        for (;;) {
          NameField field;
          field.fill('?');
          LineInput(kConsoleInputUnit, field);
          std::printf("[%.*s]\n", static_cast<int>(field.size()), field.data());
          std::fflush(stdout);
        }
      },
      test::withoutTraceback(input, true));
}

// A field as readNames prints it: the first 64 characters, blanks to the right.
std::string shown(const std::string& text) {
  std::string line("[");
  line.append(text, 0, std::min<std::size_t>(text.size(), 64));
  line.append(64 - std::min<std::size_t>(text.size(), 64), ' ');
  line.append("]\n");
  return line;
}

const std::string kEndOfInputReport =
    "lagsys: severe (24): end-of-file during read, unit -4, file CONIN$\r\r\n";

TEST(LineInput, NameFields) {
  const std::string line70 = std::string(60, 'n') + "0123456789";  // 70 characters: "0123" kept
  const struct {
    std::string input;
    std::string fields;
  } cases[] = {
      {"data.txt\n", shown("data.txt")},
      {line70 + "\n", shown(line70)},
      {"\n", shown("")},
      {"  my file,1.dat\r\n", shown("  my file,1.dat")},
      {"'q\"/\t,\n", shown("'q\"/\t,")},
      {"a.dat\nb.dat", shown("a.dat") + shown("b.dat")},
      {"a.dat\n\x1a\nb.dat\n", shown("a.dat")},
      {"", ""},
  };
  for (const auto& c : cases) {
    test::ChildResult r = readNames(c.input);
    EXPECT_EQ(r.out, c.fields) << test::visible(c.input);
    EXPECT_EQ(r.err, kEndOfInputReport) << test::visible(c.input);
    EXPECT_EQ(r.status, 24) << test::visible(c.input);
  }
}

// The dialogue's answers piped in: every statement takes exactly its own
// lines, and what follows stays unread for whoever reads standard input next.
TEST(LineInput, PipedAnswersLeaveTheRestUnread) {
  test::ChildResult r = test::runInChild(
      [] {
        NameField input;
        NameField output;
        std::int32_t count = 0;
        LineInput(kConsoleInputUnit, input);
        ListInput(kConsoleInputUnit, count, false);
        LineInput(kConsoleInputUnit, output);
        std::printf("%.8s|%d|%.8s|", input.data(), count, output.data());
        std::fflush(stdout);
        char rest[64];
        long n = ::read(0, rest, sizeof rest);
        if (n > 0) std::fwrite(rest, 1, static_cast<std::size_t>(n), stdout);
        std::fflush(stdout);  // the child ends with _exit
      },
      test::withoutTraceback("in.dat\n\n \n12 extra\nout.dat\nleft over\n", true));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "in.dat  |12|out.dat |left over\n");
}

}  // namespace
}  // namespace lagsf
