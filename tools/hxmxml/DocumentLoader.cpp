/*
 * Reads XML from a file or standard input into a DOM document, and writes a document back, through
 * the builder that the constructor creates. A failure to create it is not reported there: it
 * leaves `_builder` null, and Load and Save test for that and give a message. When parsing fails,
 * Load copies the builder's message and position into the result, from which FormatLoadError makes
 * one printable line.
 */
#include "DocumentLoader.h"

#include "KOVAHXMInitialize.h"
#include "QELListValQELUnicodeString.h"
#include "QELXMLDOMService.h"
#include "Quoting.h"

#include <cstdio>
#include <utility>

namespace hxmxml {

namespace {

// False when the stream failed before its end.
bool ReadStandardInput(std::string& bytes) {
    char block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, stdin);
        bytes.append(block, got);
        // A short read means the end or an error, and ferror tells which. An input of exactly
        // 65536 bytes fills the block once, then a read of 0 bytes ends the loop.
        if (got < sizeof block) return std::ferror(stdin) == 0;
    }
}

}  // namespace

DocumentLoader::DocumentLoader() {
    KOVAHXMInitialize environment;
    environment.SetTvEnvWithoutTvPreq();
    environment.Initialize();
    if (CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, _builder) < 0) _builder = nullptr;
}

bool DocumentLoader::Load(const std::string& path, LoadedDocument& result) {
    // Clears a reused result, so that no line or column of an earlier failure survives.
    result = LoadedDocument{};
    if (_builder == nullptr) {
        result.message = "The platform gave no document builder";
        return false;
    }

    int status = QEL_OK;
    if (path == "-") {
        std::string bytes;
        if (!ReadStandardInput(bytes)) {
            result.message = "The standard input could not be read";
            return false;
        }
        status = _builder->parseMemory(bytes.data(), bytes.size(), result.document);
    } else {
        QELListValQELUnicodeString names;
        QELListValQELUnicodeString values;
        // Names and values pair up by position, so the two lists must grow together.
        names.Append("QELDoValidation");
        values.Append("false");
        status = _builder->parse(QELUnicodeString(path), result.document, names, values,
                                 QELISAXEntityResolver_var(), QELISAXErrorHandler_var());
    }
    if (status >= 0 && result.document != nullptr) {
        result.document->getDocumentElement(result.root);
        if (result.root != nullptr) return true;
        result.message = "The document has no root element";
        return false;
    }

    result.document = nullptr;
    // Stripped before the empty test below, so a message that strips to nothing gets the fallback
    // text.
    result.message = _builder->GetLastErrorMessage().Strip(QELUnicodeString::kStripTrailing).Str();
    result.line = _builder->GetLastErrorLine();
    result.column = _builder->GetLastErrorColumn();
    if (result.message.empty()) {
        result.message =
            status == QEL_E_IO ? "The file could not be read" : "The document could not be parsed";
    }
    return false;
}

std::string DisplayName(const std::string& path) {
    return path == "-" ? std::string("<stdin>") : path;
}

bool DocumentLoader::Save(const QELIDOMDocument_var& document, const std::string& path,
                          std::string& message) {
    message.clear();
    if (_builder == nullptr) {
        message = "The platform gave no document builder";
        return false;
    }
    QELListValQELUnicodeString names;
    QELListValQELUnicodeString values;
    names.Append("QELEncoding");
    values.Append("UTF-8");
    names.Append("QELIndentation");
    values.Append("1");
    if (_builder->write(document, QELUnicodeString(path), names, values) >= 0) return true;
    message = _builder->GetLastWriteErrorMessage().Str();
    if (message.empty()) message = "The file " + path + " could not be written";
    return false;
}

std::string FormatLoadError(const std::string& path, const LoadedDocument& failed) {
    std::string text;
    AppendPrintable(text, DisplayName(path));
    if (failed.line > 0) {
        text += ':' + std::to_string(failed.line);
        if (failed.column > 0) text += ':' + std::to_string(failed.column);
    }
    text += ": error: ";
    AppendPrintable(text, failed.message);
    return text;
}

}  // namespace hxmxml
