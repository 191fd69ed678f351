// Messages finished in the caller's words. See message.h.
#include "statistics/message.h"

#include <utility>

namespace lagsf::stats {

OptionValue OptionValue::typed(std::string text) {
  OptionValue v;
  v.kind_ = Kind::kTyped;
  v.text_ = std::move(text);
  return v;
}

OptionValue OptionValue::word(std::string text) {
  // Going through typed() fills the text, and changing the kind afterwards is enough, because
  // optionText decides how a value is shown from the kind alone.
  OptionValue v = typed(std::move(text));
  v.kind_ = Kind::kWord;
  return v;
}

OptionValue OptionValue::number(long long value) {
  OptionValue v = typed(std::to_string(value));
  v.kind_ = Kind::kNumber;
  return v;
}

OptionValue OptionValue::range(std::string first, std::string last) {
  OptionValue v = typed(std::move(first));
  v.kind_ = Kind::kRange;
  v.last_ = std::move(last);
  return v;
}

// The ends are stored as decimal text, so numeric ranges and ranges whose ends are words render
// through the same code; the order is kept as given, and 300 to 10 is not sorted.
OptionValue OptionValue::range(long long first, long long last) {
  return range(std::to_string(first), std::to_string(last));
}

namespace {

// The option of `flag` with its value, as `words` write it.
std::string optionText(std::string_view flag, const OptionValue& value, const Words& words) {
  using Kind = OptionValue::Kind;
  // This branch returns before words.name is called, which is why commandLineWords can leave that
  // pointer null. A range of 300 and 10 on "--lags" gives "--lags 300:10".
  if (words.syntax == Words::Syntax::kCommandLine) {
    std::string out(flag);
    if (value.kind() == Kind::kNone) return out;
    out += " " + value.text();
    if (value.kind() == Kind::kRange) out += ":" + value.last();
    return out;
  }
  // From here on the syntax is keywords, and words.name must point to a function. With the name
  // "lags", the same range gives "lags=(300, 10)".
  std::string out = words.name(flag);
  switch (value.kind()) {
    case Kind::kNone:
    // A typed value is dropped here, so only the name is shown to a library caller.
    case Kind::kTyped:
      return out;
    case Kind::kWord:
      return out + "='" + value.text() + "'";
    case Kind::kNumber:
      return out + "=" + value.text();
    case Kind::kRange:
      return out + "=(" + value.text() + ", " + value.last() + ")";
  }
  return out;
}

}  // namespace

const Words& commandLineWords() {
  static const Words words{Words::Syntax::kCommandLine, nullptr};
  return words;
}

Message::Message(std::string text) {
  // Empty text adds no part, so such a message renders as an empty string.
  if (!text.empty()) parts_.push_back({Part::Kind::kText, std::move(text), {}, {}, {}});
}

Message::Message(const char* text) : Message(std::string(text)) {}

Message Message::option(std::string_view flag, OptionValue value) {
  Message m;
  m.parts_.push_back({Part::Kind::kOption, std::string(flag), std::move(value), {}, {}});
  return m;
}

// Both wordings are kept as nested part lists, since the caller's syntax is not known until in()
// runs; render then follows just one of them.
Message Message::bySyntax(Message commandLine, Message keywords) {
  Message m;
  m.parts_.push_back(
      {Part::Kind::kBySyntax, {}, {}, std::move(commandLine.parts_), std::move(keywords.parts_)});
  return m;
}

Message& Message::operator+=(const Message& more) {
  parts_.insert(parts_.end(), more.parts_.begin(), more.parts_.end());
  return *this;
}

void Message::render(const std::vector<Part>& parts, const Words& words, std::string& out) {
  for (const Part& part : parts) {
    switch (part.kind) {
      case Part::Kind::kText:
        out += part.text;
        break;
      case Part::Kind::kOption:
        out += optionText(part.text, part.value, words);
        break;
      case Part::Kind::kBySyntax:
        // The recursion lets a chosen wording hold options, or further choices, of its own.
        render(words.syntax == Words::Syntax::kCommandLine ? part.commandLine : part.keywords,
               words, out);
        break;
    }
  }
}

std::string Message::in(const Words& words) const {
  std::string out;
  render(parts_, words, out);
  return out;
}

}  // namespace lagsf::stats
