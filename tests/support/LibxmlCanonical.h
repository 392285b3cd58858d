// libxml2 as the oracle of the differential tests: its verdict on a
// document and the canonical form of the tree it builds, written exactly as
// CanonicalXmlSink writes our parser's events, so that the two texts can be
// compared byte for byte.
//
// The oracle parses like a non-validating processor that reads nothing but
// the bytes given: internal entities substituted, attribute defaults of the
// internal subset applied, no network, nothing printed, and an external
// entity loader that refuses everything, so that neither an external subset
// nor an external entity is ever read. libxml2 builds its tree by Namespaces
// in XML; the names are put back as written (prefix, colon, local name) and
// namespace declarations come out as the xmlns attributes they were. A
// declaration libxml2 rejects under Namespaces (xmlns:p="", a rebound xml
// prefix) is not in its tree at all: such documents are marked, and their
// canonical forms are not comparable, nor is a duplicate attribute that the
// dropped declaration hid.
//
// The entity loader is process-wide in libxml2: the oracle is for one
// thread at a time.
#pragma once

#include "CanonicalXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <climits>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct LibxmlOutcome {
    bool wellFormed = false;
    std::string canonical;  // only when well-formed
    // The first fatal error, when not well-formed.
    int errorCode = 0;
    std::string errorMessage;
    // libxml2 found a declaration or a name wrong under Namespaces in XML,
    // which XML 1.0 alone allows, and dropped or split it: a namespace
    // declaration it rejects (xmlns:p="", a rebound xml or xmlns prefix), a
    // name that is no qualified name, two attributes of one expanded name.
    // Its tree may lack what it rejected. (An undeclared prefix is not
    // counted: the names stay as written.)
    bool namespaceRewrite = false;
    // Of those, a namespace declaration left out altogether, which may have
    // hidden a duplicate attribute.
    bool droppedNamespaceDeclaration = false;
    // A general entity reference whose replacement text libxml2 did not
    // have and silently left out: an external entity, or an undeclared one
    // where a DTD it did not read could declare it.
    bool missingEntityText = false;
    // A parameter entity reference in the internal subset that libxml2
    // did not read (external, or undeclared where that is no error).
    bool unreadParameterEntity = false;
    // An external entity declaration libxml2 dropped because its system
    // identifier is not a valid URI reference.
    bool droppedExternalEntity = false;
    // libxml2 could not split a name into prefix and local name (a second
    // colon before a character no local name may start with) and lost its
    // way in the tag from there.
    bool qualifiedNameFailure = false;
};

namespace libxml_oracle_detail {

constexpr int kOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

inline LibxmlOutcome*& Current() {
    static thread_local LibxmlOutcome* current = nullptr;
    return current;
}

// Where in the document the parser was when it reported: 0 the
// content, 1 the internal subset, 2 the external subset.
inline int SubsetOf(void* context) {
    const auto* ctxt = static_cast<const xmlParserCtxt*>(context);
    return ctxt != nullptr ? ctxt->inSubset : 0;
}

#if LIBXML_VERSION >= 21200
using ErrorPointer = const xmlError*;
#else
using ErrorPointer = xmlError*;
#endif

inline void Record(void* /*userData*/, ErrorPointer error) {
    LibxmlOutcome* outcome = Current();
    if (outcome == nullptr || error == nullptr) return;
    if (error->domain == XML_FROM_NAMESPACE && error->code != XML_NS_ERR_UNDEFINED_NAMESPACE &&
        error->code != XML_NS_ERR_COLON)
        outcome->namespaceRewrite = true;
    if (error->domain == XML_FROM_NAMESPACE && error->code == XML_NS_ERR_XML_NAMESPACE)
        outcome->droppedNamespaceDeclaration = true;
    if (error->code == XML_WAR_UNDECLARED_ENTITY) {
        const std::string message = error->message != nullptr ? error->message : "";
        const bool parameter = message.compare(0, 11, "PEReference") == 0;
        if (parameter && SubsetOf(error->ctxt) == 1) outcome->unreadParameterEntity = true;
        if (!parameter) outcome->missingEntityText = true;
    }
    if (error->code == XML_ERR_INVALID_URI) outcome->droppedExternalEntity = true;
    if (error->code == XML_NS_ERR_QNAME && outcome->errorCode == 0) outcome->qualifiedNameFailure = true;
    if (error->level == XML_ERR_FATAL && outcome->errorCode == 0) {
        outcome->errorCode = error->code;
        outcome->errorMessage = error->message != nullptr ? error->message : "";
        while (!outcome->errorMessage.empty() && outcome->errorMessage.back() == '\n')
            outcome->errorMessage.pop_back();
    }
}

// Refuses every external entity, but notes what was asked for: the
// external subset is skipped by design, while a parameter entity of the
// internal subset or a general entity of the content was left unread.
inline xmlParserInputPtr RefuseExternal(const char* /*url*/, const char* /*id*/, xmlParserCtxtPtr context) {
    LibxmlOutcome* outcome = Current();
    if (outcome != nullptr) {
        const int subset = SubsetOf(context);
        if (subset == 1) outcome->unreadParameterEntity = true;
        if (subset == 0) outcome->missingEntityText = true;
    }
    return nullptr;
}

inline void Silent(void* /*context*/, const char* /*format*/, ...) {}

// Installs the oracle's loader and error channels for one parse and gives
// the previous ones back afterwards.
class Session {
public:
    explicit Session(LibxmlOutcome& outcome)
        : _loader(xmlGetExternalEntityLoader()), _generic(xmlGenericError),
          _genericContext(xmlGenericErrorContext), _structured(xmlStructuredError),
          _structuredContext(xmlStructuredErrorContext), _previous(Current()) {
        Current() = &outcome;
        xmlSetExternalEntityLoader(RefuseExternal);
        xmlSetGenericErrorFunc(nullptr, Silent);
        xmlSetStructuredErrorFunc(nullptr, Record);
    }
    ~Session() {
        xmlSetStructuredErrorFunc(_structuredContext, _structured);
        xmlSetGenericErrorFunc(_genericContext, _generic);
        xmlSetExternalEntityLoader(_loader);
        Current() = _previous;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    xmlExternalEntityLoader _loader;
    xmlGenericErrorFunc _generic;
    void* _genericContext;
    xmlStructuredErrorFunc _structured;
    void* _structuredContext;
    LibxmlOutcome* _previous;
};

inline std::string Text(const xmlChar* text) {
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

inline std::string QualifiedName(const xmlNs* ns, const xmlChar* local) {
    if (ns == nullptr || ns->prefix == nullptr) return Text(local);
    return Text(ns->prefix) + ":" + Text(local);
}

// The first node of what a reference stands for: libxml2 hangs the entity
// declaration under the reference, and the declaration's children are the
// entity's content (its siblings are other declarations, never walked).
inline xmlNode* ReferencedContent(const xmlNode* reference) {
    xmlNode* child = reference->children;
    if (child == nullptr) return nullptr;
    if (child->type == XML_ENTITY_DECL) return child->children;
    return child;
}

// An attribute's value: its text children, references included.
inline void AppendValue(std::string& value, const xmlNode* first) {
    std::vector<const xmlNode*> pending;
    for (const xmlNode* node = first;;) {
        if (node == nullptr) {
            if (pending.empty()) return;
            node = pending.back();
            pending.pop_back();
            continue;
        }
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            value += Text(node->content);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            pending.push_back(node->next);
            node = ReferencedContent(node);
            continue;
        }
        node = node->next;
    }
}

inline void AppendStartTag(std::string& out, const xmlNode* element) {
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
        attributes.emplace_back(ns->prefix != nullptr ? "xmlns:" + Text(ns->prefix) : std::string("xmlns"),
                                Text(ns->href));
    }
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        std::string value;
        AppendValue(value, attribute->children);
        attributes.emplace_back(QualifiedName(attribute->ns, attribute->name), std::move(value));
    }
    AppendCanonicalStartTag(out, QualifiedName(element->ns, element->name), std::move(attributes));
}

// Depth first with an explicit stack, so that no document can exhaust the
// test's own stack: each level remembers the next node to write and the
// element to close once its list ends (none for an entity's content).
inline std::string Canonical(const xmlDoc* document) {
    struct Level {
        const xmlNode* next;
        const xmlNode* element;
    };
    std::string out;
    std::vector<Level> levels{{document->children, nullptr}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == nullptr) {
            if (level.element != nullptr) {
                out += "</";
                out += QualifiedName(level.element->ns, level.element->name);
                out += '>';
            }
            levels.pop_back();
            continue;
        }
        const xmlNode* node = level.next;
        level.next = node->next;
        switch (node->type) {
        case XML_ELEMENT_NODE:
            AppendStartTag(out, node);
            levels.push_back({node->children, node});
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: AppendCanonicalText(out, Text(node->content)); break;
        case XML_PI_NODE: AppendCanonicalPi(out, Text(node->name), Text(node->content)); break;
        case XML_ENTITY_REF_NODE: levels.push_back({ReferencedContent(node), nullptr}); break;
        default: break;  // the DTD, comments
        }
    }
    return out;
}

}  // namespace libxml_oracle_detail

inline LibxmlOutcome ParseWithLibxml(const char* data, std::size_t size) {
    LibxmlOutcome outcome;
    if (size > static_cast<std::size_t>(INT_MAX)) {
        outcome.errorMessage = "too large for libxml2's memory parser";
        return outcome;
    }
    xmlInitParser();
    xmlDocPtr document = nullptr;
    {
        const libxml_oracle_detail::Session session(outcome);
        // A null pointer is an empty document, as for our parser.
        static const char kNothing = 0;
        document = xmlReadMemory(data != nullptr ? data : &kNothing, static_cast<int>(size), nullptr, nullptr,
                                 libxml_oracle_detail::kOptions);
    }
    if (document == nullptr) {
        if (outcome.errorMessage.empty()) outcome.errorMessage = "refused without a fatal error";
        return outcome;
    }
    outcome.wellFormed = true;
    outcome.errorCode = 0;
    outcome.errorMessage.clear();
    outcome.canonical = libxml_oracle_detail::Canonical(document);
    xmlFreeDoc(document);
    return outcome;
}
