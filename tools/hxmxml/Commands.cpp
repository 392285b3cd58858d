/*
 * Runs one hxmxml command and turns its outcome into an exit status. Run parses the arguments
 * first, so a usage error ends with status 2 before a file is opened. The helpers then load
 * documents through a DocumentLoader, print results on `out` and failures as one line on `err`,
 * and give status 0 or 1. RunHeader, RunTree and RunSave index `files` unchecked, relying on the
 * parser to have refused a wrong number of them.
 */
#include "Commands.h"

#include "CommandLine.h"
#include "DocumentLoader.h"
#include "HeaderBlock.h"
#include "Outline.h"
#include "Quoting.h"

namespace hxmxml {

namespace {

// Every file is reported, in the order given, even after a failure: what
// passed on `out`, what failed on `err`.
int RunCheck(const CommandLine& line, std::ostream& out, std::ostream& err) {
    DocumentLoader loader;
    // A failure sticks: for good, bad, good the lines are OK, error, OK and the status is 1.
    int status = kExitOk;
    for (const std::string& path : line.files) {
        LoadedDocument loaded;
        if (loader.Load(path, loaded)) {
            out << DisplayName(path) << ": OK\n";
        } else {
            // Both streams may go to one terminal: each line where it belongs
            // in the order of the files.
            out.flush();
            err << FormatLoadError(path, loaded) << '\n';
            err.flush();
            status = kExitFailed;
        }
    }
    return status;
}

// Prints the failure itself, so callers only return kExitFailed. The loader ends with this call;
// the document lives on through the references in `loaded`.
bool LoadOne(const std::string& path, LoadedDocument& loaded, std::ostream& err) {
    DocumentLoader loader;
    if (loader.Load(path, loaded)) return true;
    err << FormatLoadError(path, loaded) << '\n';
    return false;
}

int RunHeader(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& path = line.files.front();
    LoadedDocument loaded;
    if (!LoadOne(path, loaded, err)) return kExitFailed;
    HeaderBlock header;
    if (!ReadHeaderBlock(loaded.root, header)) {
        // The name is escaped so that a control character in it cannot break the one-line error.
        std::string name;
        AppendPrintable(name, DisplayName(path));
        err << name << ": error: no Header block (the root's first child element is not \"Header\")\n";
        return kExitFailed;
    }
    out << (line.json ? HeaderAsJson(header) : HeaderAsText(header));
    return kExitOk;
}

int RunTree(const CommandLine& line, std::ostream& out, std::ostream& err) {
    LoadedDocument loaded;
    if (!LoadOne(line.files.front(), loaded, err)) return kExitFailed;
    OutlineOptions options;
    // maxDepth counts only with depthLimited, so a limit of 0 (the root alone) differs from no
    // limit.
    options.depthLimited = line.depthLimited;
    options.maxDepth = line.maxDepth;
    WriteOutline(loaded.root, options, out);
    return kExitOk;
}

// Quiet when it succeeds, as a copy is.
int RunSave(const CommandLine& line, std::ostream& err) {
    // One loader serves both steps. Loading comes first, so a source that fails to load leaves the
    // target untouched.
    DocumentLoader loader;
    LoadedDocument loaded;
    if (!loader.Load(line.files[0], loaded)) {
        err << FormatLoadError(line.files[0], loaded) << '\n';
        return kExitFailed;
    }
    std::string message;
    if (loader.Save(loaded.document, line.files[1], message)) return kExitOk;
    std::string text;
    AppendPrintable(text, line.files[1]);
    text += ": error: ";
    AppendPrintable(text, message);
    err << text << '\n';
    return kExitFailed;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(args, line, error)) {
        err << "hxmxml: " << error << " (try 'hxmxml --help')\n";
        return kExitBadUsage;
    }
    switch (line.command) {
    case Command::Help: out << UsageText(); return kExitOk;
    case Command::Version: out << VersionText(); return kExitOk;
    case Command::Check: return RunCheck(line, out, err);
    case Command::Header: return RunHeader(line, out, err);
    case Command::Tree: return RunTree(line, out, err);
    case Command::Save: return RunSave(line, err);
    }
    return kExitBadUsage;
}

}  // namespace hxmxml
