// The studies run the real lagfit as a user does, through the shell.
#pragma once

#include <string>

namespace lagsf::study {

// What `command` writes on its standard output, run by /bin/sh; empty when
// it cannot be started. The studies build their commands from their own
// settings and file names only.
std::string commandOutput(const std::string& command);

}  // namespace lagsf::study
