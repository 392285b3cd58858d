/*
 * Turns the program's arguments into a CommandLine, or into an error text for the caller, and
 * holds the fixed help and version texts. ParseCommandLine first looks for a help or version
 * request, then reads the command from the first argument, sorts the rest into options and files,
 * and finally checks the number of files for that command. Unknown words go through Suggestion,
 * which uses EditDistance to find a likely intended spelling. Nothing is printed here; the caller
 * gets false and the message.
 */
#include "CommandLine.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace hxmxml {

namespace {

bool IsHelpOption(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Matches the exact lower-case name and leaves `command` alone when there is none. There is no
// name for the version, which is reached only through its option.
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

// Edits (insertions, deletions, substitutions and swaps of neighbours) that
// turn `a` into `b`: the distance of a mistyped word from what was meant.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // Three rows of the table: the swap of neighbours looks two back.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // The row for an empty `a`: reaching the first j characters of `b` takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            // Counts a swap as one edit where two substitutions would cost two. For "tere" against
            // "tree", at i = 3 and j = 3 the letters cross over, so the cell becomes before[1] + 1
            // = 1. The bounds on i and j keep the look back by two inside both words.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // The two swaps rotate the rows: the finished row becomes `previous`, the one before it
        // `before`, and the oldest is reused as `current`, to be overwritten in the next round.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    // The last finished row is in `previous` after the rotation. With an empty `a` the loop never
    // ran and this is still the first row, giving the length of `b`.
    return previous[b.size()];
}

// "; did you mean 'X'?" for the nearest of `known` when it is near enough
// to be a slip (about one edit in four characters), else nothing; a word
// far from all of them gets no guess.
std::string Suggestion(const std::string& word, std::initializer_list<const char*> known) {
    const char* best = nullptr;
    std::size_t bestDistance = 0;
    for (const char* candidate : known) {
        const std::string text(candidate);
        const std::size_t distance = EditDistance(word, text);
        // The limit follows the known word and uses whole-number division: "tree" allows 1 + 4/4 =
        // 2 edits, "--version" 1 + 9/4 = 3.
        if (distance > 1 + text.size() / 4) continue;
        // Only a strictly smaller distance replaces the best, so on a tie the word listed first
        // wins.
        if (best == nullptr || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best == nullptr ? std::string() : std::string("; did you mean '") + best + "'?";
}

}  // namespace

// Accepts digits only, so "-1", "+3" and " 3" fail while "007" gives 7. `depth` is written only on
// success.
bool ParseDepth(const std::string& text, unsigned int& depth) {
    if (text.empty()) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
        // Checked after every digit, so `value` stays small enough that the next multiplication
        // cannot overflow the wider type. With a 32-bit unsigned int, "4294967295" passes and
        // "4294967296" is refused at its last digit.
        if (value > std::numeric_limits<unsigned int>::max()) return false;
    }
    depth = static_cast<unsigned int>(value);
    return true;
}

// Returns true with `line` filled in, or false with `error` set. After a failure `line` may be
// partly filled, and after a success `error` is not touched.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    line = CommandLine{};
    // Runs ahead of all other checks, so "tree --bogus --help" gives help and not a complaint, and
    // "--depth --help" does not take "--help" as its number. It stops at "--", after which such
    // words are file names.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // Returns with the line just reset, so the command that takes effect is the one a new
        // CommandLine starts with.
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
        // A lone "-" is not an option, so it is reported as an unknown command, as is an empty
        // first argument.
        if (args[0].size() > 1 && args[0][0] == '-') {
            // Before a command only the options that need none are known.
            error = "unknown option '" + args[0] + "'" + Suggestion(args[0], {"--help", "--version"});
        } else {
            error = "unknown command '" + args[0] + "'" +
                    Suggestion(args[0], {"check", "header", "tree", "save", "help"});
        }
        return false;
    }
    // The remaining arguments are not looked at: "help --bogus" succeeds.
    if (line.command == Command::Help || line.command == Command::Version) return true;

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as a file because it stands for standard input, and an empty argument
        // is kept as a file name too.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.files.push_back(arg);
            continue;
        }
        // The option branches below also test the command, so an option of another command, such
        // as "check --json", ends up as unknown.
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
                // Takes the next argument whatever it looks like, so "--depth -1" is reported as a
                // bad number and not as an unknown option.
                value = args[++i];
            } else {
                // Skips the eight characters of "--depth="; with nothing after them the value is
                // empty and ParseDepth refuses it.
                value = arg.substr(8);
            }
            if (!ParseDepth(value, line.maxDepth)) {
                error = "--depth takes a non-negative whole number, not '" + value + "'";
                return false;
            }
            // Needed beside the number because 0 is a valid depth, showing the root alone. If the
            // option is repeated, the last one counts.
            line.depthLimited = true;
        } else {
            // Offers only what this command accepts: "tree --dept" is one edit from "--depth" and
            // gets that hint, while "--json" is never proposed for tree.
            const std::string nearest =
                line.command == Command::Header ? Suggestion(arg, {"--json", "--help"})
                : line.command == Command::Tree ? Suggestion(arg, {"--depth", "--help"})
                                                : Suggestion(arg, {"--help"});
            error = "unknown option '" + arg + "' for " + args[0] + nearest;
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
        // Only the target is restricted; the document to be saved may still come from "-".
        if (line.files[1] == "-") {
            error = "save writes a file, not the standard output";
            return false;
        }
        return true;
    }
    // Save has already returned, so this holds header and tree to one file and leaves check free
    // to take several.
    if (line.command != Command::Check && line.files.size() > 1) {
        error = args[0] + " takes one file";
        return false;
    }
    return true;
}

// The options and file counts described here are enforced in ParseCommandLine, and the known words
// are repeated in its Suggestion lists, so a new command or option has to be added in each place.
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

// HXMXML_VERSION must be defined as a string literal, since it is joined with its neighbours at
// compile time. The returned text lasts for the whole run and is not to be freed.
const char* VersionText() noexcept {
    return "hxmxml " HXMXML_VERSION "\n";
}

}  // namespace hxmxml
