// Whole-program fuzz target: the built lagsf, run as a user runs it, on
// answers and a series file made from the fuzz bytes.
//
// Why a child process per input: the run ends the process on every path (a
// report and the normal end both end it through platform::endProcess, which
// the replaceable system calls do not cover), it keeps its state in statics
// that are zero only at process start (the run state, the unit table, the
// console units connected at first use, the held records), it starts the
// console interrupt thread, which must be the first thread of its process,
// and a report takes the statement lock for good. Jumping out of a faked end
// would leave a held lock, a running lag-sum worker and a half-closed unit
// table behind for the next input. So each input runs the real program,
// built with the same sanitizers as this target, in a fresh process, with
// its answers on standard input and its files in a fresh temporary folder.
//
// The input: byte 0 chooses the series name and byte 1 the table name from
// the menus below (the last entry of each takes a line of the input
// instead); byte 2 holds switches (CR LF answers, the traceback, the lag-sum
// kernel, a third answer without its line end, a diagnostic log file). The
// rest is, line by line: the series name when it is taken from the input,
// the answer to the count question, the table name when it is taken from
// the input, and then the bytes of the series, which go into series.dat and,
// for a series read from the console, after the answers on standard input.
//
// Before the run the harness works out what it must give: it reads the
// answers and the series with the program's own statement core over the
// same bytes, resolves the names as the program does, forms the lag sums by
// the reference rule and the table lines from them. Then it checks that the
// program ended with the status it must, one of those the program documents
// (never by a signal, never with a sanitizer report: the child's sanitizers
// abort on their first finding), that standard output holds exactly the
// dialogue, that the report line (or the math error report) is on the error
// stream and in the diagnostic log, that the table holds exactly the lines,
// that the series file is unchanged and that no other file was created. An
// input whose names would reach outside the temporary folder or a device
// other than /dev/null, or whose count would make a long run, is passed over.
//
// Built with clang and -fsanitize=fuzzer it is a libFuzzer target (the
// child's own coverage is not seen; the harness's reading of the answers and
// the series is); built otherwise it is linked with replay_main.cpp, a plain
// program that replays the files named on its command line. The program is
// the one named by LAGSF_FUZZ_PROGRAM, or else the lagsf of this build.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "textio/list_field.h"
#include "textio/list_statement.h"
#include "textio/messages.h"
#include "textio/record_input.h"
#include "textio/units.h"

namespace {

namespace fs = std::filesystem;

// The program's limits: the series buffer and the lags of the table.
constexpr std::int32_t kSeriesCapacity = 50000;
constexpr std::int32_t kLagCount = 1000;
// Inputs that ask for more points are passed over, so that a run stays
// short; 2,500 still takes the lag sums' worker thread (from 2,000 points).
constexpr std::int32_t kMaxPoints = 2500;
constexpr double kChildSeconds = 8.0;

const std::string kPrompt1 = " ENDER INPUT FILENAME  \r\n";
const std::string kPrompt2 = " ENTER THE NUMBER OF POINTS IN THE INPUT FILE \r\n";
const std::string kPrompt3 = " ENDER OUTPUT FILENAME\r\n";
const std::string kStart = " *** START CALCULATIONS ***\r\n";
const std::string kSing = "\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n";

// "@" stands for the run folder; "" for a line of the input.
const char* const kSeriesNames[] = {"series.dat",   "  series.dat        ",
                                    "@/series.dat", "./sub/../series.dat",
                                    "missing.dat",  "sub",
                                    "NUL",          "CONIN$",
                                    "conin$",       ""};
const char* const kTableNames[] = {"table.dat",  "  table.dat ", "@/table.dat",     "sub/table.dat",
                                   "series.dat", "sub",          "nodir/table.dat", "CON",
                                   "ERR",        "NUL",          "CONIN$",          ""};
const char* const kKernels[] = {nullptr, "reference", "avx2", "avx512"};

// Switches of byte 2.
constexpr unsigned kCrLf = 1;
constexpr unsigned kTraceback = 2;
constexpr unsigned kKernelShift = 2;  // two bits
constexpr unsigned kNoFinalLineEnd = 16;
constexpr unsigned kDiagnosticLog = 32;

// ---------------------------------------------------------------- the harness's reading

// The platform read over the bytes the program will read: standard input,
// the series file, and a handle open for writing only (a standard output or
// error stream given as the series).
constexpr int kInputHandle = 1000;
constexpr int kFileHandle = 1001;
constexpr int kWriteOnlyHandle = 1002;

struct Source {
  std::string bytes;
  std::size_t offset = 0;
};
Source gInput;
Source gFile;

long fakeRead(int handle, void* buffer, std::size_t size) {
  if (handle == kWriteOnlyHandle) return -EBADF;
  Source& s = handle == kInputHandle ? gInput : gFile;
  const std::size_t n = std::min(size, s.bytes.size() - s.offset);
  std::memcpy(buffer, s.bytes.data() + s.offset, n);
  s.offset += n;
  return static_cast<long>(n);
}

// A connection of the harness's reading; its buffer goes with it.
struct Reading {
  lagsf::UnitConnection connection;
  Reading() = default;
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  ~Reading() { lagsf::releaseRecordSource(connection.source); }
  void open(int handle) {
    lagsf::releaseRecordSource(connection.source);
    connection.handle = handle;
    connection.source.byteModeKnown = true;
    connection.source.byteAtATime = handle == kInputHandle;
  }
};

// What the run must give.
struct Expected {
  bool run = true;  // false: the input is passed over
  int status = 0;
  std::string out;
  std::string report;  // the report as composed, line ends CR LF ("" for none)
  enum class TableAt { kNowhere, kFile, kOut, kErr } tableAt = TableAt::kNowhere;
  std::string tablePath;
  std::string table;
};

std::string severeReport(std::uint16_t number, std::int32_t unit, std::string_view name) {
  std::string text = "lagsys: severe (" + std::to_string(number) + "): ";
  for (const char* p = lagsf::messageTemplate(lagsf::severeCode(number)); *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      text += std::to_string(unit);
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      text += name;
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

Expected& ends(Expected& e, std::uint16_t number, std::int32_t unit, std::string_view name) {
  e.status = number;
  e.report = severeReport(number, unit, name);
  return e;
}

// A name field resolved as the program resolves it in the run folder.
lagsf::ResolvedName resolveIn(const std::string& runFolder, const lagsf::NameField& field) {
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0 || ::chdir(runFolder.c_str()) != 0) std::abort();
  lagsf::ResolvedName resolved = lagsf::resolveName(std::string_view(field.data(), field.size()));
  if (::fchdir(back) != 0) std::abort();
  ::close(back);
  return resolved;
}

bool inside(const std::string& runFolder, const std::string& path) {
  return path == runFolder || path.compare(0, runFolder.size() + 1, runFolder + "/") == 0;
}

bool isFolder(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string fieldText(const std::array<char, lagsf::kRealFieldWidth>& field) {
  return std::string(field.data(), field.size());
}

// The table lines of a series of `count` points, by the reference rule: each
// lag adds its terms in increasing j, the difference and its square in double,
// the sum stored to single precision after every term; a line for every lag
// before the first zero sum. `complete` tells whether all 1,000 have one.
std::string tableOf(const std::vector<float>& series, std::int32_t count, bool& complete) {
  std::string table;
  complete = true;
  for (std::int32_t k = 1; k <= kLagCount; ++k) {
    float sum = 0.0f;
    for (std::int32_t j = 1; j <= count - k; ++j) {
      const double d = static_cast<double>(series[static_cast<std::size_t>(j + k - 1)]) -
                       static_cast<double>(series[static_cast<std::size_t>(j - 1)]);
      sum = static_cast<float>(d * d + static_cast<double>(sum));
    }
    if (sum == 0.0f) {
      complete = false;
      break;
    }
    const float lnLag = static_cast<float>(std::log(static_cast<double>(static_cast<float>(k))));
    const float lnSum = static_cast<float>(std::log(static_cast<double>(sum)));
    table += fieldText(lagsf::formatListReal(lnLag)) + fieldText(lagsf::formatListReal(lnSum));
    table += "\r\n";
  }
  return table;
}

// Follows the run driver step by step over the same bytes.
Expected predict(const std::string& runFolder, const std::string& stdinBytes,
                 const std::string& seriesBytes) {
  using Kind = lagsf::ListOutcome::Kind;
  Expected e;
  gInput = Source{stdinBytes, 0};
  Reading consoleReading;
  consoleReading.open(kInputHandle);
  lagsf::UnitConnection& console = consoleReading.connection;
  lagsf::UnitRecords consoleRecords(console);
  lagsf::Record record;
  int error = 0;

  e.out += kPrompt1;
  if (lagsf::fetchRecord(console, record, error) != lagsf::RecordStatus::kRecord)
    return ends(e, lagsf::kEndOfFileDuringRead, lagsf::kConsoleInputUnit, "CONIN$");
  const lagsf::NameField seriesField = lagsf::makeNameField({record.data, record.size});

  e.out += kPrompt2;
  std::int32_t count = 0;
  const lagsf::ListOutcome counted = lagsf::listStatement(consoleRecords, count);
  if (counted.kind == Kind::kEndOfFile)
    return ends(e, lagsf::kEndOfFileDuringRead, lagsf::kConsoleInputUnit, "CONIN$");
  if (counted.kind == Kind::kError)
    return ends(e, counted.error, lagsf::kConsoleInputUnit, "CONIN$");
  if (count > kSeriesCapacity) {
    e.status = lagsf::kArrayBoundsExceeded;
    e.report = "lagsys: severe (161): Program Exception - array bounds exceeded\r\n";
    return e;
  }
  if (count > kMaxPoints) {
    e.run = false;
    return e;
  }

  // The series: a file of the run folder, /dev/null, or a standard stream.
  const lagsf::ResolvedName series = resolveIn(runFolder, seriesField);
  if (series.holdsNul || series.tooLong)
    return ends(e, lagsf::kNameSpecificationError, lagsf::kSeriesUnit, series.name);
  Reading seriesUnit;
  switch (series.kind) {
    case lagsf::ResolvedName::Kind::kStandardInput:
      seriesUnit.open(kInputHandle);
      break;
    case lagsf::ResolvedName::Kind::kStandardOutput:
    case lagsf::ResolvedName::Kind::kStandardError:
      seriesUnit.open(kWriteOnlyHandle);
      break;
    case lagsf::ResolvedName::Kind::kDevice:
      if (series.devicePath != "/dev/null") {
        e.run = false;
        return e;
      }
      gFile = Source{};
      seriesUnit.open(kFileHandle);
      break;
    case lagsf::ResolvedName::Kind::kFile: {
      // An empty name is asked for as it is, and there is no such file.
      if (series.name.empty())
        return ends(e, lagsf::kFileNotFound, lagsf::kSeriesUnit, series.name);
      if (!inside(runFolder, series.name)) {
        e.run = false;
        return e;
      }
      struct stat s {};
      if (::stat(series.name.c_str(), &s) != 0)
        return ends(e, lagsf::kFileNotFound, lagsf::kSeriesUnit, series.name);
      if (S_ISDIR(s.st_mode)) {
        // Opened for reading and writing, a folder is refused: "Is a directory".
        return ends(e, lagsf::kOpenFailure, lagsf::kSeriesUnit, series.name);
      }
      gFile = Source{seriesBytes, 0};
      seriesUnit.open(kFileHandle);
      break;
    }
  }

  e.out += kPrompt3;
  if (lagsf::fetchRecord(console, record, error) != lagsf::RecordStatus::kRecord)
    return ends(e, lagsf::kEndOfFileDuringRead, lagsf::kConsoleInputUnit, "CONIN$");
  const lagsf::NameField tableField = lagsf::makeNameField({record.data, record.size});

  // Loading: one statement a point; a null value or a slash keeps its 0.0.
  std::vector<float> values(static_cast<std::size_t>(count > 0 ? count : 0), 0.0f);
  std::int32_t readCount = count;
  lagsf::UnitRecords seriesRecords(seriesUnit.connection);
  for (std::int32_t i = 1; i <= count; ++i) {
    const lagsf::ListOutcome got =
        lagsf::listStatement(seriesRecords, values[static_cast<std::size_t>(i - 1)]);
    if (got.kind == Kind::kEndOfFile) {
      readCount = i - 1;
      break;
    }
    if (got.kind == Kind::kError) return ends(e, got.error, lagsf::kSeriesUnit, series.name);
  }
  const auto countField = lagsf::formatListInteger(readCount);
  e.out += " NUMBER OF POINTS IN THE INPUT-FILENAME  =" +
           std::string(countField.data(), countField.size()) + "\r\n";
  e.out += kStart;

  bool complete = false;
  const std::string table = tableOf(values, count, complete);

  // The table: created in the run folder, or a standard stream, or /dev/null.
  const lagsf::ResolvedName tableName = resolveIn(runFolder, tableField);
  if (tableName.holdsNul || tableName.tooLong)
    return ends(e, lagsf::kNameSpecificationError, lagsf::kTableUnit, tableName.name);
  switch (tableName.kind) {
    case lagsf::ResolvedName::Kind::kStandardInput:
      // Standard input is open for reading only: the first line cannot be written.
      if (!table.empty()) return ends(e, lagsf::kWriteError, lagsf::kTableUnit, tableName.name);
      break;
    case lagsf::ResolvedName::Kind::kStandardOutput:
      e.tableAt = Expected::TableAt::kOut;
      e.out += table;
      break;
    case lagsf::ResolvedName::Kind::kStandardError:
      e.tableAt = Expected::TableAt::kErr;
      break;
    case lagsf::ResolvedName::Kind::kDevice:
      if (tableName.devicePath != "/dev/null") {
        e.run = false;
        return e;
      }
      break;
    case lagsf::ResolvedName::Kind::kFile: {
      const std::string& path = tableName.name;
      if (path.empty()) return ends(e, lagsf::kFileNotFound, lagsf::kTableUnit, path);
      if (!inside(runFolder, path)) {
        e.run = false;
        return e;
      }
      // Created only where its folder is. A name that ends in "/" names a
      // folder, and creating one as a file is refused ("Is a directory")
      // whether or not something of that name exists.
      std::string file = path;
      const bool folderName = file.back() == '/';
      if (folderName) file.pop_back();
      const bool inFolder = isFolder(file.substr(0, file.rfind('/')));
      if (folderName) {
        return ends(e, inFolder ? lagsf::kOpenFailure : lagsf::kFileNotFound, lagsf::kTableUnit,
                    path);
      }
      struct stat s {};
      if (::lstat(path.c_str(), &s) == 0)
        return ends(e, lagsf::kCannotOverwrite, lagsf::kTableUnit, path);
      if (!inFolder) return ends(e, lagsf::kFileNotFound, lagsf::kTableUnit, path);
      e.tableAt = Expected::TableAt::kFile;
      e.tablePath = path;
      break;
    }
  }
  e.table = table;
  if (!complete) {
    e.status = 3;
    e.report = kSing;
  }
  return e;
}

// ---------------------------------------------------------------- the child

struct Ran {
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;
};

const char* programPath() {
  const char* given = std::getenv("LAGSF_FUZZ_PROGRAM");
  return given != nullptr && *given != '\0' ? given : LAGSF_FUZZ_PROGRAM;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "program_fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Ran runProgram(const std::string& runFolder, const std::string& base,
               const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (base + "/in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (base + "/out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (base + "/err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, runFolder.c_str());
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const char* program = programPath();
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "program_fuzz: cannot start %s: %s\n", program, std::strerror(spawned));
    std::abort();
  }
  // Waits with growing pauses; a run that does not end in time is a hang.
  int status = 0;
  long pause = 50'000;
  double waited = 0.0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) std::abort();
    if (waited > kChildSeconds) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      std::fprintf(stderr, "program_fuzz: the run did not end within %.0f s\n", kChildSeconds);
      std::abort();
    }
    const timespec step{0, pause};
    ::nanosleep(&step, nullptr);
    waited += static_cast<double>(pause) * 1e-9;
    pause = std::min(pause * 2, 4'000'000L);
  }
  Ran ran;
  if (WIFSIGNALED(status)) {
    ran.signal = WTERMSIG(status);
  } else {
    ran.status = WEXITSTATUS(status);
  }
  return ran;
}

// The statuses the program documents for a run that no signal reaches.
bool isDocumentedStatus(int status) {
  static constexpr int kStatuses[] = {0,  3,  9,  10, 22, 24, 28, 29, 30,
                                      38, 39, 41, 42, 43, 59, 64, 161};
  for (int s : kStatuses) {
    if (s == status) return true;
  }
  return false;
}

std::string visible(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n\n";
    } else if (static_cast<unsigned char>(c) < 32) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      text += code;
    } else {
      text += c;
    }
  }
  return text;
}

struct Outcome {
  Ran ran;
  std::string out, err, log;
  std::string sanitizerReport;  // what the sanitizers wrote, if anything
};

[[noreturn]] void fail(const char* what, const Expected& e, const Outcome& o) {
  std::fprintf(stderr, "program_fuzz check failed: %s\n", what);
  if (o.ran.signal != 0) {
    std::fprintf(stderr, "ended by signal %d\n", o.ran.signal);
  } else {
    std::fprintf(stderr, "status %d, expected %d\n", o.ran.status, e.status);
  }
  std::fprintf(stderr, "--- expected output\n%s\n--- output\n%s\n--- expected report\n%s\n",
               visible(e.out).c_str(), visible(o.out).c_str(), visible(e.report).c_str());
  std::fprintf(stderr, "--- error stream\n%s\n", visible(o.err.substr(0, 4000)).c_str());
  if (!o.sanitizerReport.empty())
    std::fprintf(stderr, "--- sanitizer report\n%s\n", o.sanitizerReport.substr(0, 4000).c_str());
  std::abort();
}

// Every LF of a report reaches the error stream as CR LF.
std::string onErrorStream(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

void check(const Expected& e, const Outcome& o, const std::string& runFolder,
           const std::string& seriesBytes, bool logged) {
  // The sanitizers write their reports to files of their own (log_path), so
  // that a typed name that happens to read "runtime error:", echoed in the
  // program's own report, is not taken for one.
  if (!o.sanitizerReport.empty()) fail("no sanitizer report", e, o);
  if (o.ran.signal != 0) fail("no signal ends the run", e, o);
  if (!isDocumentedStatus(o.ran.status)) fail("a documented exit status", e, o);
  if (o.ran.status != e.status) fail("the status the run must end with", e, o);
  if (o.out != e.out) fail("the dialogue on standard output", e, o);

  const std::string table = e.tableAt == Expected::TableAt::kErr ? e.table : "";
  if (e.report.empty()) {
    if (o.err != table) fail("nothing but the table on the error stream", e, o);
  } else {
    if (o.err.compare(0, table.size(), table) != 0) fail("the table on the error stream", e, o);
    if (o.err.find(onErrorStream(e.report), table.size()) == std::string::npos)
      fail("the report on the error stream", e, o);
    if (logged && o.log.find(e.report) == std::string::npos)
      fail("the report in the diagnostic log", e, o);
  }

  // The folder holds the series file, the sub folder and the table made.
  bool madeTable = false;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(runFolder, error)) {
    const std::string path = entry.path().string();
    if (path == runFolder + "/series.dat") {
      if (readFile(path) != seriesBytes) fail("the series file unchanged", e, o);
    } else if (path == runFolder + "/sub") {
      continue;
    } else if (e.tableAt == Expected::TableAt::kFile && path == e.tablePath) {
      madeTable = true;
      if (readFile(path) != e.table) fail("the table file's lines", e, o);
    } else {
      std::fprintf(stderr, "unexpected file %s\n", path.c_str());
      fail("no file but the table made", e, o);
    }
  }
  if (error) fail("harness: the run folder listed", e, o);
  if (e.tableAt == Expected::TableAt::kFile && !madeTable) fail("the table file made", e, o);
}

std::string takeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string line(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

std::string nameFrom(const char* menu, const std::string& runFolder, std::string_view& rest) {
  std::string name = menu;
  if (name.empty()) return takeLine(rest);
  if (name[0] == '@') name = runFolder + name.substr(1);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  constexpr std::size_t kSeriesChoices = sizeof kSeriesNames / sizeof kSeriesNames[0];
  constexpr std::size_t kTableChoices = sizeof kTableNames / sizeof kTableNames[0];
  const std::size_t seriesChoice = data[0] % kSeriesChoices;
  const std::size_t tableChoice = data[1] % kTableChoices;
  const unsigned switches = data[2];

  // A fresh folder: the run folder (the program's current folder, with
  // series.dat and an empty folder sub) and beside it the standard streams'
  // files and the diagnostic log, out of the names' reach.
  std::string base = (fs::temp_directory_path() / "lagsf-program-fuzz-XXXXXX").string();
  if (::mkdtemp(base.data()) == nullptr) std::abort();
  const std::string runFolder = fs::canonical(base).string() + "/run";
  fs::create_directories(runFolder + "/sub");

  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string seriesName = nameFrom(kSeriesNames[seriesChoice], runFolder, rest);
  const std::string countAnswer = takeLine(rest);
  const std::string tableName = nameFrom(kTableNames[tableChoice], runFolder, rest);
  const std::string seriesBytes(rest);
  const bool seriesOnConsole = std::string_view(kSeriesNames[seriesChoice]) == "CONIN$";

  const std::string lineEnd = (switches & kCrLf) != 0 ? "\r\n" : "\n";
  std::string answers = seriesName + lineEnd + countAnswer + lineEnd + tableName;
  if (seriesOnConsole || (switches & kNoFinalLineEnd) == 0) answers += lineEnd;
  if (seriesOnConsole) answers += seriesBytes;
  writeFile(runFolder + "/series.dat", seriesBytes);
  writeFile(base + "/in", answers);

  lagsf::platform::SystemCalls saved = lagsf::platform::systemCalls();
  lagsf::platform::systemCalls().read = fakeRead;
  const Expected expected = predict(runFolder, answers, seriesBytes);
  lagsf::platform::systemCalls() = saved;

  if (expected.run) {
    const std::string sanitizerLog = base + "/sanitizer";
    std::vector<std::string> environment = {
        "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:log_path=" + sanitizerLog,
        "UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1:log_path=" + sanitizerLog,
    };
    if ((switches & kTraceback) == 0) environment.emplace_back("LAG_DISABLE_STACK_TRACE=yes");
    if (const char* kernel = kKernels[(switches >> kKernelShift) & 3])
      environment.push_back(std::string("LAGSF_KERNEL=") + kernel);
    const bool logged = (switches & kDiagnosticLog) != 0;
    if (logged) environment.push_back("LAG_DIAGNOSTIC_LOG_FILE=" + base + "/log");

    Outcome outcome;
    outcome.ran = runProgram(runFolder, base, environment);
    outcome.out = readFile(base + "/out");
    outcome.err = readFile(base + "/err");
    outcome.log = readFile(base + "/log");
    std::error_code listing;
    for (const auto& entry : fs::directory_iterator(base, listing))
      if (entry.path().filename().string().rfind("sanitizer", 0) == 0)
        outcome.sanitizerReport += readFile(entry.path().string());
    check(expected, outcome, runFolder, seriesBytes, logged);
  }
  std::error_code error;
  fs::remove_all(base, error);
  return 0;
}
