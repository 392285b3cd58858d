#include "CommandLine.h"

#include <limits>

namespace hxmxml {

namespace {

bool IsHelpOption(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

bool CommandFromName(const std::string& name, Command& command) {
    if (name == "check") {
        command = Command::Check;
    } else if (name == "header") {
        command = Command::Header;
    } else if (name == "tree") {
        command = Command::Tree;
    } else if (name == "save") {
        command = Command::Save;
    } else if (name == "help") {
        command = Command::Help;

    } else {
        return false;
    }
    return true;
}

}  // namespace

bool ParseDepth(const std::string& text, unsigned int& depth) {
    if (text.empty()) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
        if (value > std::numeric_limits<unsigned int>::max()) return false;
    }
    depth = static_cast<unsigned int>(value);
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    line = CommandLine{};
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (IsHelpOption(arg)) return true;
        if (arg == "--version") {
            line.command = Command::Version;
            return true;
        }
    }
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    if (!CommandFromName(args[0], line.command)) {
        error = "unknown command '" + args[0] + "'";
        return false;
    }
    if (line.command == Command::Help || line.command == Command::Version) return true;

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json" && line.command == Command::Header) {
            line.json = true;
        } else if ((arg == "--depth" || arg.rfind("--depth=", 0) == 0) && line.command == Command::Tree) {
            std::string value;
            if (arg == "--depth") {
                if (i + 1 == args.size()) {
                    error = "--depth needs a number";
                    return false;
                }
                value = args[++i];
            } else {
                value = arg.substr(8);
            }
            if (!ParseDepth(value, line.maxDepth)) {
                error = "--depth takes a non-negative whole number, not '" + value + "'";
                return false;
            }
            line.depthLimited = true;
        } else {
            error = "unknown option '" + arg + "' for " + args[0];
            return false;
        }
    }

    if (line.files.empty()) {
        error = args[0] + " needs a file";
        return false;
    }
    if (line.command == Command::Save) {
        if (line.files.size() != 2) {
            error = "save takes two files: the document and where to save it";
            return false;
        }
        if (line.files[1] == "-") {
            error = "save writes a file, not the standard output";
            return false;
        }
        return true;
    }
    if (line.command != Command::Check && line.files.size() > 1) {
        error = args[0] + " takes one file";
        return false;
    }
    return true;
}

const char* UsageText() noexcept {
    return "Usage: hxmxml COMMAND [OPTIONS] FILE...\n"
           "\n"
           "Inspects the XML documents written by KOVAHxmXML.\n"
           "\n"
           "Commands:\n"
           "  check FILE...            parse each file; print 'FILE: OK', or\n"
           "                           'FILE:LINE:COLUMN: error: MESSAGE' on stderr\n"
           "  header [--json] FILE     print the document's Header block, aligned\n"
           "                           or as JSON\n"
           "  tree [--depth N] FILE    print the element outline with attributes and\n"
           "                           values; N limits the depth (the root is 0)\n"
           "  save FILE OUT            save the document to OUT as the library saves\n"
           "                           documents, or say why it cannot\n"
           "\n"
           "Options:\n"
           "  -h, --help               print this help and exit\n"
           "  --version                print the version and exit\n"
           "  --                       treat every later argument as a file\n"
           "\n"
           "A FILE of '-' is read from standard input.\n"
           "\n"
           "Exit status: 0 on success, 1 when a file is unreadable, malformed,\n"
           "lacks what was asked for or cannot be saved, 2 on bad arguments.\n";
}

}  // namespace hxmxml

namespace hxmxml {

const char* VersionText() noexcept {
    return "hxmxml " HXMXML_VERSION "\n";
}

}  // namespace hxmxml
