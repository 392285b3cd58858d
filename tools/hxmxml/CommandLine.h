// The command line of hxmxml, parsed strictly: what to run, on which files,
// with which options. Parsing never touches a file.
#pragma once

#include <string>
#include <vector>

namespace hxmxml {

enum class Command { Help, Version, Check, Header, Tree, Save };

struct CommandLine {
    Command command = Command::Help;
    std::vector<std::string> files;  // UTF-8, as given; for save the document, then where it goes
    bool json = false;               // header only
    bool depthLimited = false;       // tree only
    unsigned int maxDepth = 0;       // the root is depth 0
};

// Fills `line` from the arguments after the program name. Gives false and a
// one-line `error` for an unknown command or option, a missing or surplus
// file (save takes exactly two, the second not "-"), an option the command does not take, or a --depth that
// is not a plain decimal number; `line` is then unspecified. "--help" or
// "--version" anywhere before "--" gives Command::Help or Command::Version
// (the first of them) whatever else is there. A file "-" is standard input.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// Strict: one or more ASCII digits and nothing else, within unsigned int.
bool ParseDepth(const std::string& text, unsigned int& depth);

const char* UsageText() noexcept;

// "hxmxml VERSION", the version of the library it was built with.
const char* VersionText() noexcept;

}  // namespace hxmxml
