// hxmxml's commands, run on parsed arguments; main() only converts the
// arguments and picks the streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hxmxml {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a file unreadable, malformed, without what was asked or not saved
constexpr int kExitBadUsage = 2;

// Runs the command line `args` (program name excluded, UTF-8). Reports go
// to `out`; every error (usage, a file that failed) to `err`, one line each.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hxmxml
