// A message for whoever gave the options: written once, each option it
// names held by its key (its flag in the option table, "--points") with the
// value given, and finished in the caller's words when it is reported.
//
//   Message::option("--lags", OptionValue::range(300, 10)) +
//       ": the range must hold at least 3 lags"
//
// reads "--lags 300:10: the range must hold at least 3 lags" on lagfit's
// command line, "lags=(300, 10): the range must hold at least 3 lags" for a
// library caller. Who reports a message says whose words: lagfit (the
// command line's), the C++ package (its FitOptions fields), Python (its
// keywords).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lagsf::stats {

// A value beside its option.
class OptionValue {
 public:
  enum class Kind {
    kNone,    // the option alone: "--ess", "ess"
    kTyped,   // as typed, shown on the command line only: "--seed 7", "seed"
    kWord,    // a word of a choice: "--interval block", "interval='block'"
    kNumber,  // "--points 500", "points=500"
    kRange,   // "--lags 1:700", "lags=(1, 700)"; the ends may be words (FIRST, LAST)
  };
  OptionValue() = default;
  static OptionValue typed(std::string text);
  static OptionValue word(std::string text);
  static OptionValue number(long long value);
  static OptionValue range(long long first, long long last);
  static OptionValue range(std::string first, std::string last);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }  // the word, number or first end
  const std::string& last() const { return last_; }  // a range's last end

 private:
  Kind kind_ = Kind::kNone;
  std::string text_;
  std::string last_;
};

// How a caller names options: on the command line, each option by its flag
// and a value after a blank; for a library caller, by its name (a FitOptions
// field, a Python keyword) and a value after "=", in the language's form.
struct Words {
  enum class Syntax { kCommandLine, kKeywords };
  Syntax syntax = Syntax::kCommandLine;
  // A library caller's name of the option whose flag is `flag`.
  std::string (*name)(std::string_view flag) = nullptr;
};

// lagfit's command line: "--lags 300:10", "give --points N or --series FILE".
// (The C++ package's words, FitOptions' fields, are the option table's:
// packageWords() in options.h.)
const Words& commandLineWords();

class Message {
 public:
  Message() = default;
  // Text that names no option.
  Message(std::string text);
  Message(const char* text);

  // The option whose flag is `flag` ("--lags"), with the value given.
  static Message option(std::string_view flag, OptionValue value = {});
  // A sentence said differently on the command line and to a library caller
  // (not only in its options' words): an example command line, or a verb
  // that fits "--orders 1,2,4 lists" but not "orders holds".
  static Message bySyntax(Message commandLine, Message keywords);

  Message& operator+=(const Message& more);
  friend Message operator+(Message a, const Message& b) { return a += b; }

  // The message in `words`.
  std::string in(const Words& words) const;

 private:
  struct Part {
    enum class Kind { kText, kOption, kBySyntax } kind = Kind::kText;
    std::string text;  // kText; the flag of kOption
    OptionValue value;
    std::vector<Part> commandLine, keywords;  // kBySyntax
  };
  static void render(const std::vector<Part>& parts, const Words& words, std::string& out);
  std::vector<Part> parts_;
};

}  // namespace lagsf::stats
