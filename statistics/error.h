// The one error type of lagfit: a request it cannot serve, a file that is not
// a table, a series or a plot it cannot handle. Its message names each
// option by its key (message.h), so that whoever reports it finishes it in
// the caller's words; what() is the message in the command line's words, the
// whole message the user sees after "lagfit: ", naming the option or file
// and, where one helps, a correct form (e.g. "--lags 300:10: ... (e.g.
// --lags 10:300)"). main() turns it into that message and exit status 2.
#pragma once

#include <stdexcept>
#include <utility>

#include "statistics/message.h"

namespace lagsf::stats {

class Error : public std::runtime_error {
 public:
  explicit Error(Message message)
      : std::runtime_error(message.in(commandLineWords())), message_(std::move(message)) {}

  // The message, to be finished in the reporter's words.
  const Message& message() const { return message_; }

 private:
  Message message_;
};

}  // namespace lagsf::stats
