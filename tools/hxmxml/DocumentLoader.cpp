#include "DocumentLoader.h"

#include "KOVAHXMInitialize.h"
#include "QELListValQELUnicodeString.h"
#include "QELXMLDOMService.h"

#include <utility>

namespace hxmxml {

DocumentLoader::DocumentLoader() {
    KOVAHXMInitialize environment;
    environment.SetTvEnvWithoutTvPreq();
    environment.Initialize();
    if (CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, _builder) < 0) _builder = nullptr;
}

bool DocumentLoader::Load(const std::string& path, LoadedDocument& result) {
    result = LoadedDocument{};
    if (_builder == nullptr) {
        result.message = "the platform gave no document builder";
        return false;
    }

    QELListValQELUnicodeString names;
    QELListValQELUnicodeString values;
    names.Append("QELDoValidation");
    values.Append("false");
    const int status = _builder->parse(QELUnicodeString(path), result.document, names, values,
                                       QELISAXEntityResolver_var(), QELISAXErrorHandler_var());
    if (status >= 0 && result.document != nullptr) {
        result.document->getDocumentElement(result.root);
        if (result.root != nullptr) return true;
        result.message = "the document has no root element";
        return false;
    }

    result.document = nullptr;
    result.message = _builder->GetLastErrorMessage().Strip(QELUnicodeString::kStripTrailing).Str();
    result.line = _builder->GetLastErrorLine();
    result.column = _builder->GetLastErrorColumn();
    if (result.message.empty()) {
        result.message = status == QEL_E_IO ? "cannot read the file" : "cannot parse the file";
    }
    return false;
}

std::string FormatLoadError(const std::string& path, const LoadedDocument& failed) {
    std::string text = path;
    if (failed.line > 0) {
        text += ':' + std::to_string(failed.line);
        if (failed.column > 0) text += ':' + std::to_string(failed.column);
    }
    text += ": error: ";
    text += failed.message;
    return text;
}

}  // namespace hxmxml
