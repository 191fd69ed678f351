// The one error type of lagfit: a request it cannot serve, a file that is not
// a table, a series or a plot it cannot handle. what() is the whole message
// the user sees after "lagfit: ", naming the option or file and, where one
// helps, a correct form (e.g. "--lags 300:10: ... (e.g. --lags 10:300)").
// main() turns it into that message and exit status 2.
#pragma once

#include <stdexcept>

namespace lagsf::stats {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lagsf::stats
