#include "QELIDOMElement.h"

#include "DomNodes.h"
#include "Inlining.h"

using namespace qel_detail;

namespace {

// Elements live in node pages.
inline const DomDocument* DocumentOf(const QELIDOMElement* element) noexcept {
    return DomDocument::FromPaged(element);
}

// The attribute whose name is `atom`, or nullptr. A narrow element's few
// attributes are compared here rather than in a call.
inline DomAttr* AttributeOfAtom(const DomElement* e, const DomDocument* doc, const Atom* atom) noexcept {
    if (!e->HasWideAttributes()) {
        QELIDOMNode* const* nodes = e->Nodes();
        const std::uint32_t count = e->AttributeCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            auto* a = static_cast<DomAttr*>(nodes[i]);
            if (a->Name() == atom) return a;
        }
        return nullptr;
    }
    const long i = doc->FindAttribute(*e, atom);
    return i >= 0 ? e->AttributeAt(static_cast<std::uint32_t>(i)) : nullptr;
}

// The attribute named `name`, or nullptr. Names are interned, so a name
// never seen in this document is on no element, and the others compare as
// pointers.
inline DomAttr* FindAttributeNamed(const QELIDOMElement* element, std::string_view name) noexcept {
    const DomDocument* doc = DocumentOf(element);
    const Atom* atom = doc->FindAtom(name);
    return atom != nullptr ? AttributeOfAtom(AsElement(element), doc, atom) : nullptr;
}

// A name the caller gives as a terminated text. Names are short, and a
// byte loop here costs less than the runtime's vector strlen, which is made
// for long texts and pays for it on every lookup. Two bytes a step, which
// also keeps compilers from turning the loop back into a strlen call.
inline std::string_view NameView(const char* name) noexcept {
    std::size_t size = 0;
    for (;;) {
        if (name[size] == '\0') break;
        if (name[size + 1] == '\0') {
            size += 1;
            break;
        }
        size += 2;
    }
    return std::string_view(name, size);
}

// The atom of the terminated text `name` when it was ever interned, else
// nullptr: `guessed` when the order of lookups gave it, else looked up.
inline const Atom* AtomOfTerminated(const QELIDOMElement* element, const Atom* guessed,
                                    const char* name) noexcept {
    return guessed != nullptr ? guessed
                              : DocumentOf(element)->FindTerminatedAtom(name, NameView(name).size());
}

// getAttribute for a name that the order of lookups did not give, or an
// element whose attributes the document counts. Out of line, so that the
// common path keeps to a few registers.
KOVA_NOINLINE bool AttributeValueSlow(const QELIDOMElement* element, const Atom* guessed, const char* name,
                                      std::string_view& value) noexcept {
    const Atom* atom = AtomOfTerminated(element, guessed, name);
    if (atom == nullptr) return false;
    const DomAttr* a = AttributeOfAtom(AsElement(element), DocumentOf(element), atom);
    if (a == nullptr) return false;
    value = a->Value();
    return true;
}

// The one child of an element whose attributes the document counts.
KOVA_NOINLINE const QELIDOMNode* OnlyChildOfWide(const DomElement* e) noexcept {
    return e->Children()[0];
}

}  // namespace

int QELIDOMElement::getAttributeNode(const QELUnicodeString& name, QELIDOMAttr_var& attribute) const {
    attribute = QELIDOMAttr_var(FindAttributeNamed(this, name.View()));
    return QEL_OK;
}

int QELIDOMElement::getAttributeNode(const char* name, QELIDOMAttr_var& attribute) const {
    attribute = QELIDOMAttr_var(name != nullptr ? FindAttributeNamed(this, name) : nullptr);
    return QEL_OK;
}

bool QELIDOMElement::getAttribute(const char* name, std::string_view& value) const noexcept {
    if (name == nullptr) return false;
    const DomElement* e = AsElement(this);
    const Atom* atom = DocumentOf(this)->FindGuessedAtom(name);
    if (atom == nullptr || e->HasWideAttributes()) return AttributeValueSlow(this, atom, name, value);
    QELIDOMNode* const* nodes = e->Nodes();
    const std::uint32_t count = e->AttributeCount();
    std::uint32_t at = atom->attributeAt.load(std::memory_order_relaxed);
    if (at >= count || static_cast<const DomAttr*>(nodes[at])->Name() != atom) {
        for (at = 0; at < count; ++at) {
            if (static_cast<const DomAttr*>(nodes[at])->Name() == atom) break;
        }
        if (at == count) return false;
        atom->attributeAt.store(at, std::memory_order_relaxed);
    }
    value = static_cast<const DomAttr*>(nodes[at])->Value();
    return true;
}

bool QELIDOMElement::getTextValue(std::string_view& text) const noexcept {
    const DomElement* e = AsElement(this);
    if (e->HoldsInlineText()) {
        text = e->InlineText();
        return true;
    }
    if (e->ChildCount() != 1) return false;
    // The document counts a wide element's attributes, a call that the
    // common path is better without.
    const QELIDOMNode* child = e->HasWideAttributes() ? OnlyChildOfWide(e) : e->Children()[0];
    if (child->GetKind() != Kind::Text) return false;
    text = static_cast<const DomCharacterData*>(child)->Data();
    return true;
}

namespace {

// The first element among `children` whose name is `atom`, or nullptr.
inline QELIDOMNode* FirstNamed(QELIDOMNode* const* children, std::uint32_t count, const Atom* atom) noexcept {
    for (std::uint32_t i = 0; i < count; ++i) {
        QELIDOMNode* child = children[i];
        if (child->GetKind() == Kind::Element && AsElement(child)->Name() == atom) return child;
    }
    return nullptr;
}

// `element` made to hold `child` when it held nothing or another
// document's node: a change of counts, out of line (and reached by a tail
// call) so that the common step between nodes of one document saves no
// registers for it.
KOVA_NOINLINE int HoldChild(QELIDOMElement_var& element, QELIDOMElement* child) noexcept {
    element.Reset(child);
    return QEL_OK;
}

// findChildElement's answer once `child`, a node of this document, or
// nullptr is found.
inline int FoundChild(QELIDOMElement_var& element, QELIDOMNode* child) noexcept {
    if (child == nullptr) return QEL_OK;
    QELIDOMElement* const found = AsElement(child);
    const QELIDOMElement* held = element.Get();
    if (held == nullptr || OwnerOfPaged(held) != OwnerOfPaged(found)) return HoldChild(element, found);
    element.Reset(found);  // the same count: a store
    return QEL_OK;
}

// findChildElement for a name that the order of lookups did not give, or an
// element whose attributes the document counts.
KOVA_NOINLINE int FindChildElementSlow(const QELIDOMElement* parent, const Atom* guessed, const char* name,
                                       QELIDOMElement_var& element) noexcept {
    const Atom* atom = AtomOfTerminated(parent, guessed, name);
    if (atom == nullptr) return QEL_OK;
    const DomElement* e = AsElement(parent);
    return FoundChild(element, FirstNamed(e->KeptChildren(), e->KeptCount(), atom));
}

}  // namespace

int QELIDOMElement::findChildElement(const char* tagName, QELIDOMElement_var& element) const {
    if (tagName == nullptr) return QEL_OK;
    const DomElement* e = AsElement(this);
    // As for getAttribute: the count of a wide element's attributes would
    // cost a call.
    const Atom* atom = DocumentOf(this)->FindGuessedAtom(tagName);
    if (atom == nullptr || e->HasWideAttributes()) return FindChildElementSlow(this, atom, tagName, element);
    // A compact element's indentation is no node to step over.
    return FoundChild(element, FirstNamed(e->KeptChildren(), e->KeptCount(), atom));
}

int QELIDOMElement::setAttributeNode(const QELIDOMAttr_var& attribute) {
    if (attribute == nullptr) return QEL_E_INVALID_ARGUMENT;
    // Elements and attributes live in node pages: each names its document
    // by its page alone.
    if (OwnerOfPaged(attribute.Get()) != OwnerOfPaged(this)) return QEL_E_WRONG_DOCUMENT;
    DomElement* e = AsElement(this);
    DomDocument* doc = DomDocument::FromPaged(this);
    auto* a = static_cast<DomAttr*>(attribute.Get());
    if (a->IsSet()) return doc->HoldsAttribute(*e, a) ? QEL_OK : QEL_E_HIERARCHY;
    return doc->SetAttribute(*e, a) ? QEL_OK : QEL_E_FAIL;
}
