#include "QELIDOMDocument.h"

#include "DomChars.h"
#include "DomNodes.h"
#include "Inlining.h"

using namespace qel_detail;

namespace {

// DomDocument::InternName, whose answer a recent slot gives without a
// call when it holds the name checked once already: a generator names the
// same few tags and attributes over and over.
KOVA_ALWAYS_INLINE const Atom* CheckedName(DomDocument& doc, std::string_view name, bool& invalid) {
    const Atom* atom = doc.FindRecentAtom(name);
    if (atom != nullptr && atom->checkedName != 0) {
        invalid = false;
        return atom;
    }
    return doc.InternName(name, invalid);
}

}  // namespace

int QELIDOMDocument::getDocumentElement(QELIDOMElement_var& element) const {
    element = QELIDOMElement_var(static_cast<const DomDocument*>(this)->DocumentElement());
    return QEL_OK;
}

int QELIDOMDocument::createElement(const QELUnicodeString& tagName, QELIDOMElement_var& element) {
    auto* doc = static_cast<DomDocument*>(this);
    bool invalid = false;
    const Atom* name = CheckedName(*doc, tagName.View(), invalid);
    if (invalid) return QEL_E_INVALID_ARGUMENT;
    DomElement* e = name != nullptr ? doc->NewElement(name) : nullptr;
    if (e == nullptr) return QEL_E_FAIL;
    // A reference that holds a node of this document already, as a
    // caller's that builds one node after another does, moves to the new
    // one without counting.
    element.Reset(e);
    return QEL_OK;
}

int QELIDOMDocument::createTextNode(const QELUnicodeString& text, QELIDOMText_var& node) {
    if (!IsXmlText(text.View())) return QEL_E_INVALID_ARGUMENT;
    DomCharacterData* t = static_cast<DomDocument*>(this)->NewCharacterData(Kind::Text, text.View());
    if (t == nullptr) return QEL_E_FAIL;
    node.Reset(t);
    return QEL_OK;
}

int QELIDOMDocument::createAttribute(const QELUnicodeString& name, QELIDOMAttr_var& attribute) {
    auto* doc = static_cast<DomDocument*>(this);
    bool invalid = false;
    const Atom* atom = CheckedName(*doc, name.View(), invalid);
    if (invalid) return QEL_E_INVALID_ARGUMENT;
    DomAttr* a = atom != nullptr ? doc->NewAttribute(atom) : nullptr;
    if (a == nullptr) return QEL_E_FAIL;
    attribute.Reset(a);
    return QEL_OK;
}
