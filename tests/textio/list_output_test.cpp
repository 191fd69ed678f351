// List output: the integer and real fields, whole records, and records as
// they reach the console, a file and a refused write.
#include "textio/list_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traceback.h"
#include "tests/textio/real_field_reference.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace lagsf {
namespace {

using test::asString;
using test::fromBits;
using test::visible;

// ------------------------------------------------------------------ integer field

TEST(FormatListInteger, RightAlignedInTwelveColumns) {
  struct Case {
    std::int32_t value;
    const char* field;
  };
  const Case cases[] = {
      {0, "           0"},
      {1000, "        1000"},
      {-5, "          -5"},
      {1, "           1"},
      {-1, "          -1"},
      {2147483647, "  2147483647"},
      {std::numeric_limits<std::int32_t>::min(), " -2147483648"},
  };
  for (const Case& c : cases) {
    auto field = formatListInteger(c.value);
    EXPECT_EQ(std::string(field.data(), field.size()), c.field) << c.value;
  }
}

// ------------------------------------------------------------------ real field

struct RealCase {
  std::uint32_t bits;
  const char* field;
  const char* note;
};

// Inputs are bit patterns, so that the stored value is exactly the one meant.
const RealCase kRealCases[] = {
    // Zero and the words.
    {0x00000000, "  0.0000000E+00", "+0.0 (ln 1)"},
    {0x80000000, "  0.0000000E+00", "-0.0 shows no sign"},
    {0x7F800000, " Infinity      ", "+Infinity"},
    {0xFF800000, " -Infinity     ", "-Infinity"},
    {0x7FC00000, " NaN           ", "quiet NaN"},
    {0xFFC00000, " NaN           ", "NaN with the sign bit"},
    {0x7F800001, " NaN           ", "signalling NaN, low payload"},
    {0xFFFFFFFF, " NaN           ", "NaN, full payload"},
    // Fixed form.
    {0x3F317218, "  0.6931472    ", "ln 2"},
    {0xBF317218, " -0.6931472    ", "-ln 2: sign directly before the digit"},
    {0x3F8C9F54, "   1.098612    ", "ln 3"},
    {0x40DD0C55, "   6.907755    ", "ln 1000"},
    {0x428A27B5, "   69.07755    ", "69.07755 (ln 1e30)"},
    {0xC1B834F1, "  -23.02585    ", "-23.02585"},
    {0xC2CE8F4F, "  -103.2799    ", "-103.2799"},
    {0x3F6A9208, "  0.9162908    ", "ln 2.5"},
    {0x3DCCCCCD, "  0.1000000    ", "0.1 (stored slightly above)"},
    {0x4B18967F, "   9999999.    ", "9999999: no decimals, ends in the point"},
    {0x3F800000, "   1.000000    ", "1"},
    {0x41200000, "   10.00000    ", "10"},
    {0x49742400, "   1000000.    ", "1e6"},
    {0x3F7FFFFF, "  0.9999999    ", "below 1: no carry into 1.000000"},
    {0x411FFFFF, "   9.999999    ", "below 10: no carry into 10.00000"},
    {0x497423FF, "   999999.9    ", "999999.9375, below 1e6"},
    {0x4996B43E, "   1234568.    ", "1234567.75 rounds up"},
    // Exponent form.
    {0x3DCCCCCC, "  9.9999994E-02", "float just below 0.1"},
    {0x3D47D832, "  4.8790164E-02", "0.048790164..."},
    {0xBD5218EB, " -5.1293295E-02", "-0.051293295..."},
    {0x3D47D826, "  4.8790120E-02", "ln of the float 1.05"},
    {0xBD5218EE, " -5.1293306E-02", "ln of the float 0.95"},
    {0x4B189680, "  1.0000000E+07", "1e7: first value of the exponent form"},
    {0x7F7FFFFF, "  3.4028235E+38", "largest finite"},
    {0xFF7FFFFF, " -3.4028235E+38", "most negative finite"},
    {0x00800000, "  1.1754944E-38", "smallest normal"},
    {0x007FFFFF, "  1.1754942E-38", "largest subnormal"},
    {0x00000001, "  1.4012985E-45", "smallest subnormal 2^-149"},
    {0x80000001, " -1.4012985E-45", "negative smallest subnormal"},
    {0x3727C5AC, "  9.9999997E-06", "the float nearest 1e-5"},
    // Exact halfway cases go to the even digit.
    {0x3F810000, "   1.007812    ", "1.0078125"},
    {0x3F830000, "   1.023438    ", "1.0234375"},
    {0x3C500000, "  1.2695312E-02", "0.0126953125"},
    {0x3C300000, "  1.0742188E-02", "0.0107421875"},
    {0x4AFFFFFF, "   8388608.    ", "8388607.5, no decimals kept"},
    {0xBF810000, "  -1.007812    ", "-1.0078125"},
};

TEST(FormatListReal, WorkedValuesByteForByte) {
  for (const RealCase& c : kRealCases) {
    EXPECT_EQ(asString(formatListReal(fromBits(c.bits))), c.field)
        << c.note << " (bits 0x" << std::hex << c.bits << ")";
  }
}

TEST(FormatListReal, HalfwayInputsAreExactlyHalfway) {
  // The halfway rows above are only a test of ties if the stored values are
  // exactly those decimals.
  EXPECT_EQ(fromBits(0x3F810000), 1.0078125f);
  EXPECT_EQ(fromBits(0x3F830000), 1.0234375f);
  EXPECT_EQ(fromBits(0x3C500000), 0.0126953125f);
  EXPECT_EQ(fromBits(0x3C300000), 0.0107421875f);
  EXPECT_EQ(fromBits(0x4AFFFFFF), 8388607.5f);
}

// Exact ties: with p decimals kept, the ties of a decade are the floats x for
// which x * 2^(p+1) is an odd integer (x * 10^(p+1) is then an odd multiple
// of 5). Every stride-th one of them, from the decade [low, high).
void addTies(std::vector<float>& out, double low, double high, int kept, std::uint32_t stride) {
  const double scale = std::ldexp(1.0, kept + 1);
  auto m = static_cast<std::uint64_t>(std::ceil(low * scale)) | 1u;
  for (; m < high * scale; m += 2 * stride) {
    const double x = std::ldexp(static_cast<double>(m), -(kept + 1));
    if (static_cast<double>(static_cast<float>(x)) != x || x < low) continue;
    out.push_back(static_cast<float>(x));
  }
}

// Ties of the fixed form (all for up to three integer digits, a share above)
// and of the exponent form below 0.1; larger values have no ties at eight
// significant digits.
std::vector<float> tieValues() {
  std::vector<float> ties;
  addTies(ties, 0.1, 1.0, 7, 1);
  for (int r = 1; r <= 7; ++r) {
    const std::uint32_t stride = r <= 3 ? 1u : (r == 4 ? 7u : 997u);
    addTies(ties, std::pow(10.0, r - 1), std::pow(10.0, r), 7 - r, stride);
  }
  for (int e = -2; e >= -4; --e)
    addTies(ties, std::pow(10.0, e), std::pow(10.0, e + 1), 7 - e, 1);
  return ties;
}

TEST(FormatListReal, SweepTiesAreExactHalves) {
  // Each generated value must end its exact expansion in a 5 one place beyond
  // the digits kept, or the sweep would not be testing ties at all.
  const std::vector<float> ties = tieValues();
  ASSERT_GT(ties.size(), 20000u);
  for (float t : ties) {
    const double x = t;
    const int kept = x >= 0.1 ? 7 - (x < 1 ? 0 : static_cast<int>(std::floor(std::log10(x))) + 1)
                              : 7 - static_cast<int>(std::floor(std::log10(x)));
    char text[80];
    std::snprintf(text, sizeof text, "%.*f", kept + 10, x);
    const std::string s(text);
    const std::string tail = s.substr(s.find('.') + 1 + static_cast<std::size_t>(kept));
    ASSERT_EQ(tail, "5000000000") << s;
  }
}

// The values of the quick sweep: every exponent, the borders of the forms and
// of every decade, the ties, and random bit patterns.
std::vector<std::uint32_t> quickSweepValues() {
  std::vector<std::uint32_t> bits;
  std::mt19937 random(20240611u);

  for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
    const std::uint32_t mantissas[] = {0, 1, 2, 0x400000, 0x7FFFFE, 0x7FFFFF};
    for (std::uint32_t m : mantissas)
      bits.push_back(exponent << 23 | m);
    for (int i = 0; i < 40; ++i)
      bits.push_back(exponent << 23 | (random() & 0x7FFFFF));
  }

  // Around every power of ten in range and both form borders.
  auto around = [&bits](float center, int steps) {
    const std::uint32_t c = std::bit_cast<std::uint32_t>(center);
    for (int d = -steps; d <= steps; ++d)
      bits.push_back(c + static_cast<std::uint32_t>(d));
  };
  for (int e = -44; e <= 38; ++e)
    around(std::strtof(("1e" + std::to_string(e)).c_str(), nullptr), 40);
  around(0.1f, 2000);
  around(1.0e7f, 2000);

  for (float t : tieValues())
    bits.push_back(std::bit_cast<std::uint32_t>(t));

  for (int i = 0; i < 40000; ++i)
    bits.push_back(static_cast<std::uint32_t>(random()));
  return bits;
}

TEST(FormatListReal, QuickSweepMatchesExactPrintf) {
  const std::vector<std::uint32_t> values = quickSweepValues();
  ASSERT_GT(values.size(), 80000u);
  int failures = 0;
  for (std::uint32_t b : values) {
    for (std::uint32_t sign : {0u, 0x80000000u}) {
      const float v = fromBits(b ^ sign);
      const std::string got = asString(formatListReal(v));
      const std::string want = test::referenceField(v);
      if (got != want && ++failures <= 20) {
        ADD_FAILURE() << "bits 0x" << std::hex << (b ^ sign) << ": got |" << got << "| want |"
                      << want << "|";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// ------------------------------------------------------------------ whole records

TEST(ComposeListRecord, RecordsOfTheThreeShapes) {
  const std::string_view countText = "NUMBER OF POINTS IN THE INPUT-FILENAME  =";
  struct Case {
    std::string record;
    std::string expected;
  };
  const Case cases[] = {
      {composeListRecord({OutputItem::Text("ENDER INPUT FILENAME  ")}), " ENDER INPUT FILENAME  "},
      {composeListRecord({OutputItem::Text("ENTER THE NUMBER OF POINTS IN THE INPUT FILE ")}),
       " ENTER THE NUMBER OF POINTS IN THE INPUT FILE "},
      {composeListRecord({OutputItem::Text("ENDER OUTPUT FILENAME")}), " ENDER OUTPUT FILENAME"},
      {composeListRecord({OutputItem::Text("*** START CALCULATIONS ***")}),
       " *** START CALCULATIONS ***"},
      {composeListRecord({OutputItem::Text(countText), OutputItem::Integer(1000)}),
       " NUMBER OF POINTS IN THE INPUT-FILENAME  =        1000"},
      {composeListRecord({OutputItem::Text(countText), OutputItem::Integer(-5)}),
       " NUMBER OF POINTS IN THE INPUT-FILENAME  =          -5"},
      {composeListRecord({OutputItem::Text(countText), OutputItem::Integer(0)}),
       " NUMBER OF POINTS IN THE INPUT-FILENAME  =           0"},
      {composeListRecord({OutputItem::Text(countText), OutputItem::Integer(2147483647)}),
       " NUMBER OF POINTS IN THE INPUT-FILENAME  =  2147483647"},
      {composeListRecord({OutputItem::Real(0.0f), OutputItem::Real(fromBits(0x3F6A9208))}),
       "  0.0000000E+00  0.9162908    "},
      {composeListRecord(
           {OutputItem::Real(fromBits(0x3F317218)), OutputItem::Real(fromBits(0x3D47D826))}),
       "  0.6931472      4.8790120E-02"},
      {composeListRecord(
           {OutputItem::Real(fromBits(0x40DD0C55)), OutputItem::Real(fromBits(0x428A27B5))}),
       "   6.907755       69.07755    "},
      // Only a text that opens the record gets the blank; numbers never do.
      {composeListRecord({OutputItem::Integer(7), OutputItem::Text("AB")}), "           7AB"},
      {composeListRecord({OutputItem::Text("A"), OutputItem::Text("B ")}), " AB "},
      {composeListRecord({OutputItem::Text("")}), " "},
      {composeListRecord({}), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.record, c.expected);
  EXPECT_EQ(cases[0].record.size(), 23u);
  EXPECT_EQ(cases[1].record.size(), 46u);
  EXPECT_EQ(cases[2].record.size(), 22u);
  EXPECT_EQ(cases[4].record.size(), 54u);
  EXPECT_EQ(cases[8].record.size(), 30u);
}

TEST(ComposeListRecord, TextPassesByteForByte) {
  const std::string bytes("a\0b\xff\t;,'\"/ \0", 12);  // a zero byte inside and at the end
  EXPECT_EQ(composeListRecord({OutputItem::Text(bytes)}), " " + bytes);
}

// ------------------------------------------------------------------ records reaching the platform

// Write sizes seen by the seam in a child; reported on the error stream.
long gWriteSizes[64];
int gWriteCount = 0;
platform::SystemCalls gRealCalls;

long countingWrite(int handle, const void* buffer, std::size_t size) {
  if (handle == platform::kStandardOutput && gWriteCount < 64) {
    gWriteSizes[gWriteCount++] = static_cast<long>(size);
  }
  return gRealCalls.write(handle, buffer, size);
}

void writeDialogue() {
  ListOutput(kConsoleOutputUnit, {OutputItem::Text("ENDER INPUT FILENAME  ")});
  ListOutput(kConsoleOutputUnit, {OutputItem::Text("NUMBER OF POINTS IN THE INPUT-FILENAME  ="),
                                  OutputItem::Integer(1000)});
  ListOutput(kConsoleOutputUnit, {OutputItem::Text("*** START CALCULATIONS ***")});
}

const char kDialogueBytes[] =
    " ENDER INPUT FILENAME  \r\n"
    " NUMBER OF POINTS IN THE INPUT-FILENAME  =        1000\r\n"
    " *** START CALCULATIONS ***\r\n";

TEST(ListOutput, ConsoleRecordsReachStandardOutputOneWriteEach) {
  test::ChildResult result = test::runInChild([] {
    gRealCalls = platform::systemCalls();
    platform::systemCalls().write = countingWrite;
    writeDialogue();
    std::string sizes;
    for (int i = 0; i < gWriteCount; ++i)
      sizes += std::to_string(gWriteSizes[i]) + ";";
    gRealCalls.write(platform::kStandardError, sizes.data(), sizes.size());
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(visible(result.out), visible(kDialogueBytes));
  EXPECT_EQ(result.err, "25;56;29;");
}

TEST(ListOutput, ConsoleOutputFollowsLagPrint) {
  test::TempDir dir;
  dir.write("transcript.txt", "earlier\r\n");
  test::ChildOptions options;
  options.env = {{"LAG_PRINT", dir.file("transcript.txt")}};
  test::ChildResult result = test::runInChild(writeDialogue, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(visible(dir.read("transcript.txt")),
            visible(std::string("earlier\r\n") + kDialogueBytes));
}

TEST(ListOutput, TableLinesReachTheFileWithCrLf) {
  test::TempDir dir;
  const std::string path = dir.file("table.dat");
  test::ChildResult result = test::runInChild([&path] {
    connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
    ListOutput(kTableUnit, {OutputItem::Real(0.0f), OutputItem::Real(fromBits(0x3F6A9208))});
    ListOutput(kTableUnit,
               {OutputItem::Real(fromBits(0x3F317218)), OutputItem::Real(fromBits(0x3D47D826))});
    ListOutput(kTableUnit, {OutputItem::Real(fromBits(0x40DD0C55)),
                            OutputItem::Real(std::numeric_limits<float>::infinity())});
    closeUnit(kTableUnit);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::string expected =
      "  0.0000000E+00  0.9162908    \r\n"
      "  0.6931472      4.8790120E-02\r\n"
      "   6.907755     Infinity      \r\n";
  EXPECT_EQ(visible(dir.read("table.dat")), visible(expected));
}

// ------------------------------------------------------------------ refused writes

int gFailingHandle = -1;
std::size_t gRoomLeft = 0;  // bytes the full disk still takes

// A disk as it fills up: a write takes what still fits, and the next one is
// refused with ENOSPC.
long fullDiskWrite(int handle, const void* buffer, std::size_t size) {
  if (handle != gFailingHandle) return gRealCalls.write(handle, buffer, size);
  if (gRoomLeft == 0) return -ENOSPC;
  long n = gRealCalls.write(handle, buffer, std::min(size, gRoomLeft));
  if (n > 0) gRoomLeft -= static_cast<std::size_t>(n);
  return n;
}

// Writes two table lines on a disk with room for the first and `roomAfter`
// bytes more (no whole second line); the lines are held and go out at the
// latest with the next console record.
void writeUntilDiskFull(const std::string& path, std::size_t roomAfter = 0) {
  connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
  gRealCalls = platform::systemCalls();
  gFailingHandle = findUnit(kTableUnit)->handle;
  gRoomLeft = 32 + roomAfter;
  platform::systemCalls().write = fullDiskWrite;
  ListOutput(kTableUnit, {OutputItem::Real(0.0f), OutputItem::Real(1.0f)});
  ListOutput(kTableUnit, {OutputItem::Real(1.0f), OutputItem::Real(2.0f)});
  ListOutput(kConsoleOutputUnit, {OutputItem::Text("NOT REACHED")});
}

const char kFirstTableLine[] = "  0.0000000E+00   1.000000    \r\n";

TEST(ListOutputFailure, FullDiskEndsWithReport38AndReasonFirst) {
  test::TempDir dir;
  const std::string path = dir.file("table.dat");
  test::ChildOptions options;
  options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  test::ChildResult result = test::runInChild([&path] { writeUntilDiskFull(path); }, options);
  EXPECT_EQ(result.status, 38);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(visible(result.err), visible("lagsys: No space left on device\r\r\n"
                                         "lagsys: severe (38): error during write, unit 8, file " +
                                         path + "\r\r\n"));
  // The record written before the disk filled stays in the file.
  EXPECT_EQ(visible(dir.read("table.dat")), visible(kFirstTableLine));
}

TEST(ListOutputFailure, ARecordCutByAFullDiskIsTakenBack) {
  // The disk fills in the middle of the second record: the file keeps the
  // first record only, never half a line.
  for (std::size_t room : {std::size_t{1}, std::size_t{8}, std::size_t{31}}) {
    SCOPED_TRACE(room);
    test::TempDir dir;
    const std::string path = dir.file("table.dat");
    test::ChildOptions options;
    options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
    test::ChildResult result =
        test::runInChild([&path, room] { writeUntilDiskFull(path, room); }, options);
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(visible(result.err),
              visible("lagsys: No space left on device\r\r\n"
                      "lagsys: severe (38): error during write, unit 8, file " +
                      path + "\r\r\n"));
    EXPECT_EQ(visible(dir.read("table.dat")), visible(kFirstTableLine));
  }
}

TEST(ListOutputFailure, FullDiskReportCarriesTracebackBlock) {
  test::TempDir dir;
  const std::string path = dir.file("table.dat");
  test::ChildResult result = test::runInChild([&path] { writeUntilDiskFull(path); });
  EXPECT_EQ(result.status, 38);
  const std::string head =
      "lagsys: No space left on device\r\r\n"
      "lagsys: severe (38): error during write, unit 8, file " +
      path + "\r\r\n";
  ASSERT_EQ(visible(result.err.substr(0, head.size())), visible(head));
  const std::string block = result.err.substr(head.size());
  EXPECT_EQ(test::tracebackLayoutError(block), "") << visible(block);
}

TEST(ListOutputFailure, ClosedPipeOnStandardOutputEndsWithReport38) {
  test::ChildOptions options;
  options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  test::ChildResult result = test::runInChild(
      [] {
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(100);
        ::close(ends[0]);
        ::dup2(ends[1], platform::kStandardOutput);
        ::close(ends[1]);
        platform::ignoreBrokenPipe();
        ListOutput(kConsoleOutputUnit, {OutputItem::Text("ENDER INPUT FILENAME  ")});
      },
      options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 38);
  EXPECT_EQ(visible(result.err), visible("lagsys: Broken pipe\r\r\n"
                                         "lagsys: severe (38): error during write, unit -1, "
                                         "file CONOUT$\r\r\n"));
}

// ------------------------------------------------------------------ held table records

// Table line n (1-based) of a made-up table: every line 32 bytes, each one
// different, so that a line out of place or cut shows.
std::string madeUpLine(int n) {
  return composeListRecord({OutputItem::Real(static_cast<float>(n)),
                            OutputItem::Real(-0.5f * static_cast<float>(n))}) +
         "\r\n";
}

std::string madeUpTable(int lines) {
  std::string table;
  for (int n = 1; n <= lines; ++n)
    table += madeUpLine(n);
  return table;
}

void writeMadeUpLines(int lines) {
  for (int n = 1; n <= lines; ++n) {
    ListOutput(kTableUnit, {OutputItem::Real(static_cast<float>(n)),
                            OutputItem::Real(-0.5f * static_cast<float>(n))});
  }
}

TEST(HeldRecords, EveryEndOfTheRunFindsTheWholeTableInTheFile) {
  // 1,000 lines span several blocks; 250 end inside one. Whatever ends the
  // run, every line made before it is in the file, in order, whole.
  struct Case {
    const char* what;
    int lines;
    void (*end)();
    int status;
    std::string err;
  };
  const std::string kSing = "\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n";
  const Case cases[] = {
      {"close and normal end", 1000,
       [] {
         closeUnit(kTableUnit);
         endRun();
       },
       0, ""},
      {"normal end without close", 250, [] { endRun(); }, 0, ""},
      {"math error report", 250,
       [] {
         writeSevereReportAndEnd("\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n", 3);
       },
       3, "\r\r\nrun-time error M6202: MATH\r\r\n- log: SING error\r\r\n"},
      {"report 161", 250, [] { reportFailure(severeCode(kArrayBoundsExceeded)); }, 161,
       "lagsys: severe (161): Program Exception - array bounds exceeded\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.file("table.dat");
    test::ChildOptions options;
    options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
    test::ChildResult result = test::runInChild(
        [&] {
          connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
          writeMadeUpLines(c.lines);
          c.end();
        },
        options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(visible(result.err), visible(c.err));
    EXPECT_EQ(dir.read("table.dat"), madeUpTable(c.lines));
  }
}

TEST(HeldRecords, ATableOnTheConsoleComesBeforeTheReportThatFollowsIt) {
  // CON as the table: lines and the math error report share one stream here,
  // so their order shows. The lines come first, as with one write per line.
  test::ChildOptions options;
  options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  test::ChildResult result = test::runInChild(
      [] {
        ::dup2(platform::kStandardOutput, platform::kStandardError);
        ListOutput(kConsoleOutputUnit, {OutputItem::Text("*** START CALCULATIONS ***")});
        connectUnit(kTableUnit, makeNameField("CON"), ConnectRule::NEW);
        writeMadeUpLines(130);
        writeSevereReportAndEnd("\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n", 3);
      },
      options);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(visible(result.out),
            visible(" *** START CALCULATIONS ***\r\n" + madeUpTable(130) +
                    "\r\r\nrun-time error M6202: MATH\r\r\n- log: SING error\r\r\n"));
}

TEST(HeldRecords, AnInterruptWritesTheHeldLinesBeforeItsReport) {
  test::TempDir dir;
  const std::string path = dir.file("table.dat");
  test::LiveChild child([&path] {
    startTextLayer();
    connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
    writeMadeUpLines(50);  // fewer than a block: all of them still held
    platform::writeAll(platform::kStandardOutput, "waiting\n", 8);
    for (;;)
      ::pause();
  });
  ASSERT_TRUE(child.waitForOutput("waiting\n"));
  child.signal(SIGINT);
  test::ChildResult result = child.finish();
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.err, "lagsys: error (200): program aborting due to control-C event\r\r\n");
  EXPECT_EQ(dir.read("table.dat"), madeUpTable(50));
}

// Two file units written in turn: the held block belongs to one unit at a
// time, so a record of the other unit first sends the held ones to their own
// file. Each file then holds exactly its own lines, in order.
TEST(HeldRecords, TwoFileUnitsWrittenInTurnEachKeepTheirOwnLines) {
  constexpr std::int32_t kOtherUnit = 9;
  struct Run {
    std::int32_t unit;
    int lines;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
  };
  const Case cases[] = {
      {"one line each in turn",
       {{kTableUnit, 1}, {kOtherUnit, 1}, {kTableUnit, 1}, {kOtherUnit, 1}}},
      {"the other unit first", {{kOtherUnit, 2}, {kTableUnit, 3}, {kOtherUnit, 1}}},
      {"a run past a block, then the other unit",
       {{kTableUnit, 200}, {kOtherUnit, 3}, {kTableUnit, 5}}},
      {"runs of a block and more each", {{kOtherUnit, 130}, {kTableUnit, 130}, {kOtherUnit, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string tablePath = dir.file("table.dat");
    const std::string otherPath = dir.file("other.dat");
    // Lines are numbered across both files, so that a line in the wrong file
    // or out of place shows.
    std::string expectedTable, expectedOther;
    int next = 1;
    for (const Run& run : c.runs) {
      for (int n = 0; n < run.lines; ++n, ++next)
        (run.unit == kTableUnit ? expectedTable : expectedOther) += madeUpLine(next);
    }
    test::ChildResult result = test::runInChild(
        [&] {
          connectUnit(kTableUnit, makeNameField(tablePath), ConnectRule::NEW);
          connectUnit(kOtherUnit, makeNameField(otherPath), ConnectRule::NEW);
          int line = 1;
          for (const Run& run : c.runs) {
            for (int n = 0; n < run.lines; ++n, ++line) {
              ListOutput(run.unit, {OutputItem::Real(static_cast<float>(line)),
                                    OutputItem::Real(-0.5f * static_cast<float>(line))});
            }
          }
          endRun();
        },
        test::withoutTraceback());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(dir.read("table.dat"), expectedTable);
    EXPECT_EQ(dir.read("other.dat"), expectedOther);
  }
}

TEST(HeldRecords, ADiskThatFillsInsideABlockLeavesOnlyWholeLines) {
  // The disk takes `room` bytes of the table and refuses the rest: the file
  // keeps the whole lines that fitted, never the start of the next one.
  const std::size_t rooms[] = {0, 10, 32, 100, 3839, 3840, 3841, 4100, 32 * 300 + 31};
  for (std::size_t room : rooms) {
    SCOPED_TRACE("room " + std::to_string(room));
    test::TempDir dir;
    const std::string path = dir.file("table.dat");
    test::ChildOptions options;
    options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
    test::ChildResult result = test::runInChild(
        [&] {
          connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
          gRealCalls = platform::systemCalls();
          gFailingHandle = findUnit(kTableUnit)->handle;
          gRoomLeft = room;
          platform::systemCalls().write = fullDiskWrite;
          writeMadeUpLines(1000);
          closeUnit(kTableUnit);
          endRun();
        },
        options);
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(visible(result.err),
              visible("lagsys: No space left on device\r\r\n"
                      "lagsys: severe (38): error during write, unit 8, file " +
                      path + "\r\r\n"));
    EXPECT_EQ(dir.read("table.dat"), madeUpTable(static_cast<int>(room / 32)));
  }
}

// The cut-back after a refused write, made to fail as well: a table on a
// file system that refuses to shorten files, or a handle that cannot seek.
int refusedTruncate(int handle, long long length) {
  if (handle != gFailingHandle) return gRealCalls.ftruncate(handle, length);
  return -EIO;
}
int realTruncate(int handle, long long length) {
  return gRealCalls.ftruncate(handle, length);
}
long long refusedSeek(int handle, long long offset, int whence) {
  if (handle != gFailingHandle) return gRealCalls.lseek(handle, offset, whence);
  return -ESPIPE;
}

TEST(HeldRecords, AWriteCutInALineAndACutBackThatFails) {
  // The disk takes 100 bytes of the table: three whole lines and four bytes
  // of the fourth. When the cut-back works the file keeps the three lines.
  // When it fails, the four bytes stay, since nothing else can take them
  // back; the run still ends with report 38 and the write's own reason, so
  // the cut line is never passed off as a finished table, and nothing is
  // written after it.
  struct Case {
    const char* what;
    int (*truncate)(int, long long);
    long long (*seek)(int, long long, int);
    std::string table;  // a refused cut-back shows as the 4 bytes the real one takes back
  };
  const Case cases[] = {
      {"the cut-back works", realTruncate, nullptr, madeUpTable(3)},
      {"ftruncate refused", refusedTruncate, nullptr, madeUpTable(4).substr(0, 100)},
      {"lseek refused", realTruncate, refusedSeek, madeUpTable(4).substr(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.file("table.dat");
    test::ChildOptions options;
    options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
    test::ChildResult result = test::runInChild(
        [&] {
          connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
          gRealCalls = platform::systemCalls();
          gFailingHandle = findUnit(kTableUnit)->handle;
          gRoomLeft = 100;
          platform::systemCalls().write = fullDiskWrite;
          platform::systemCalls().ftruncate = c.truncate;
          if (c.seek != nullptr) platform::systemCalls().lseek = c.seek;
          writeMadeUpLines(1000);
          closeUnit(kTableUnit);
          endRun();
        },
        options);
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(visible(result.err),
              visible("lagsys: No space left on device\r\r\n"
                      "lagsys: severe (38): error during write, unit 8, file " +
                      path + "\r\r\n"));
    EXPECT_EQ(visible(dir.read("table.dat")), visible(c.table));
  }
}

}  // namespace
}  // namespace lagsf
