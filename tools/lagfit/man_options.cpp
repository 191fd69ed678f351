// Writes lagfit's manual page: the page's text with the marker line
// ".\" lagfit options" replaced by the OPTIONS entries made from lagfit's
// option table, the one source of --help, the README's table and the checks.
//
//   lagfit_man_options TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "statistics/options.h"

namespace {

// Text as roff reads it: a minus that is not a hyphen is \-, a backslash is
// \e, and a line may not begin with a control character.
std::string roff(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' ||
                            text[i - 1] == '(' || text[i - 1] == '"')) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// One sentence or clause per line, as roff sources are kept; a line that
// would begin with '.' or '\'' is guarded by \&.
std::string lines(const std::string& text) {
  std::string out;
  std::string line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > 78) {
      out += line + "\n";
      line.clear();
    }
    if (line.empty() && (word[0] == '.' || word[0] == '\'')) line = "\\&";
    if (!line.empty() && line != "\\&") line += ' ';
    line += word;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

std::string entry(const lagsf::stats::OptionRule& o) {
  const std::string flag = o.flag;
  std::string out = ".TP\n";
  if (flag == "-h, --help") {
    // Its value "[OPTION]": the brackets in roman, the word in italics.
    const std::string value = o.value;
    out += ".BR \\-h \", \" \\-\\-help";
    if (value.size() > 2) out += " \" [\\fI" + value.substr(1, value.size() - 2) + "\\fR]\"";
    out += "\n";
  } else if (*o.value) {
    out += ".BI \"" + roff(flag) + " \" " + o.value + "\n";
  } else {
    out += ".B " + roff(flag) + "\n";
  }
  out += lines(roff(o.help) + ".");
  out += ".br\nFor example:\n.B " + roff(o.example) + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lagfit_man_options TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "lagfit_man_options: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string page;
  bool placed = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".\\\" lagfit options") {
      for (const lagsf::stats::OptionRule& o : lagsf::stats::optionTable())
        page += entry(o);
      placed = true;
    } else {
      page += line + "\n";
    }
  }
  if (!placed) {
    std::fprintf(stderr, "lagfit_man_options: %s has no line .\\\" lagfit options\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "lagfit_man_options: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
