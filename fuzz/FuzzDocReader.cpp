// Fuzz target: arbitrary bytes as a document file. Whatever the bytes, the
// reader must not crash, and once a document is loaded every reading
// operation must agree with what the DOM holds: each element found by the
// walk is found again by GetNode and by the child iterator, each attribute
// the iterator gives is read by every typed reader consistently.
#include "FuzzTempFile.h"

#include "HXMStringUtilities.h"
#include "HXMXmlAttributeIterator.h"
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlRestoratorA.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNodeList.h"
#include "QELXMLDOMService.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "reader fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Keeps one input's walk short whatever the document's size.
constexpr std::size_t kMaxElements = 20000;
// The child iterator is checked against the walk for this many distinct tags
// per element, so that a wide element with many tags stays linear.
constexpr std::size_t kTagsCheckedPerElement = 4;

QELUnicodeString NameOf(const QELIDOMNode_var& node) {
    QELUnicodeString name;
    node->getNodeName(name);
    return name;
}

class WalkingRestorator final : public HXMXmlRestoratorA {
public:
    WalkingRestorator(QELUnicodeString tag, bool walk) : _tag(std::move(tag)), _walk(walk) {}
    ~WalkingRestorator() override = default;

    QELUnicodeString GetElementName() override { return _tag; }

    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        _handed = element;
        if (_walk) Walk(element);
        return KOVA_S_OK;
    }

    const QELIDOMElement_var& Handed() const noexcept { return _handed; }

private:
    // Depth first with an explicit stack: a deep document must not be able
    // to exhaust the walker's own stack.
    void Walk(const QELIDOMElement_var& start) {
        std::vector<QELIDOMElement_var> pending{start};
        std::size_t visited = 0;
        while (!pending.empty() && visited < kMaxElements) {
            QELIDOMElement_var element = std::move(pending.back());
            pending.pop_back();
            ++visited;
            ReadChildren(element, pending);
            ReadAttributes(element);
            ReadValue(element);
        }
    }

    void ReadChildren(QELIDOMElement_var& element, std::vector<QELIDOMElement_var>& pending) {
        const QELUnicodeString name = NameOf(element);

        QELIDOMNodeList_var children;
        element->getChildNodes(children);
        Require(children != nullptr, "an element gives a child list");
        unsigned int count = 0;
        children->getLength(count);

        // Tags in the order of their first appearance, with their number and
        // their first element.
        struct Tag {
            QELUnicodeString name;
            std::size_t count;
            QELIDOMElement_var first;
        };
        std::vector<Tag> tags;
        std::unordered_map<std::string, std::size_t> tagIndex;
        for (unsigned int i = 0; i < count; ++i) {
            QELIDOMNode_var child;
            children->item(i, child);
            Require(child != nullptr, "every index below the length gives a child");
            unsigned short type = 0;
            child->getNodeType(type);
            if (type != 1) continue;
            QELIDOMElement_var childElement(child);
            Require(childElement != nullptr, "a node of type 1 is an element");
            const QELUnicodeString childName = NameOf(child);
            const auto found = tagIndex.emplace(childName.Str(), tags.size());
            if (found.second) {
                tags.push_back(Tag{childName, 1, childElement});
            } else {
                ++tags[found.first->second].count;
            }
            pending.push_back(childElement);
        }

        // GetNode finds the first child of the element's own tag, else the
        // element itself.
        QELIDOMElement_var found;
        Require(GetNode(element, name.ConvertToChar(), found), "GetNode finds an element's own tag");
        const auto own = tagIndex.find(name.Str());
        Require(found == (own != tagIndex.end() ? tags[own->second].first : element),
                "GetNode gives the first child of the tag, else the element");

        QELIDOMElement_var untouched;
        Require(!GetNode(element, "", untouched) && untouched == nullptr, "an empty tag matches nothing");

        for (std::size_t t = 0; t < tags.size() && t < kTagsCheckedPerElement; ++t) {
            HXMXmlChildIterator iterator(element, tags[t].name);
            Require(iterator.GetAllChildrenCount() == static_cast<int>(count),
                    "the child iterator counts every child node");
            std::size_t matches = 0;
            while (iterator.Next()) {
                QELIDOMElement_var current = iterator.Current();
                Require(current != nullptr && NameOf(current) == tags[t].name,
                        "the child iterator gives children of its tag");
                if (matches == 0)
                    Require(current == tags[t].first, "the child iterator starts at the first match");
                ++matches;
            }
            Require(matches == tags[t].count, "the child iterator visits every child of its tag");
            Require(!iterator.Next() && iterator.Current() == nullptr,
                    "an exhausted child iterator stays exhausted");
        }
    }

    void ReadAttributes(QELIDOMElement_var& element) {
        HXMXmlAttributeIterator iterator(element);
        int visited = 0;
        for (QELIDOMAttr_var attribute : iterator) {
            Require(attribute != nullptr, "the attribute iterator gives attributes");
            ++visited;
            QELUnicodeString name;
            attribute->getName(name);
            QELUnicodeString raw;
            attribute->getValue(raw);
            ReadAttribute(element, name, raw);
        }
        Require(visited == iterator.GetAllChildrenCount(), "the attribute iterator visits every attribute");
        Require(!iterator.Next() && iterator.Current() == nullptr,
                "an exhausted attribute iterator stays exhausted");
    }

    void ReadAttribute(QELIDOMElement_var& element, const QELUnicodeString& name,
                       const QELUnicodeString& raw) {
        const char* key = name.ConvertToChar();
        QELUnicodeString text;
        Require(GetNodeAttribute(element, key, text), "a present attribute reads as a string");
        Require(text == raw.Strip(3), "the string reader gives the value without surrounding blanks");

        Gk_ROString narrow("sentinel");
        Require(GetNodeAttribute(element, key, narrow) && std::string(narrow.c_str()) == text.Str(),
                "the narrow string reader agrees with the string reader");
        KOVAString wide(u"sentinel");
        Require(GetNodeAttribute(element, key, wide) &&
                    wide == HXMStringUtilities::QELUnicodeStringToKOVAString(text),
                "the wide string reader agrees with the string reader");

        // Every text that is a valid smaller number is a valid larger one.
        unsigned short shortValue = 0;
        int intValue = 0;
        double doubleValue = 0.0;
        float floatValue = 0.0f;
        const bool isShort = GetNodeAttribute(element, key, shortValue);
        const bool isInt = GetNodeAttribute(element, key, intValue);
        const bool isDouble = GetNodeAttribute(element, key, doubleValue);
        const bool isFloat = GetNodeAttribute(element, key, floatValue);
        if (isShort) Require(isInt && intValue == shortValue, "an unsigned short reads as the same int");
        if (isInt) Require(isDouble && doubleValue == intValue, "an int reads as the same double");
        Require(isFloat == isDouble, "the float and double readers accept the same texts");
        if (isDouble) {
            if (std::isnan(doubleValue)) {
                Require(std::isnan(floatValue), "a NaN stays NaN as float");
            } else if (std::fabs(doubleValue) <= FLT_MAX) {
                Require(floatValue == static_cast<float>(doubleValue), "a float is the double narrowed");
            } else {
                Require(std::isinf(floatValue) || std::fabs(floatValue) == FLT_MAX,
                        "a double beyond the float range becomes an infinity");
                Require(std::signbit(floatValue) == std::signbit(doubleValue), "narrowing keeps the sign");
            }
        }

        bool flag = false;
        if (GetNodeAttribute(element, key, flag)) {
            std::string lower = text.Str();
            for (char& c : lower) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            Require(lower == "true" || lower == "false", "only the two words read as bool");
            Require(flag == (lower == "true"), "the bool reader gives the word's value");
        }

        QELUnicodeString colour = text;
        int parts[4] = {7, 7, 7, 7};
        if (ColorFromString(colour, parts[0], parts[1], parts[2], parts[3]).IsSuccess()) {
            for (int part : parts) Require(part >= 0 && part <= 255, "a colour piece is one byte");
            Require(colour.GetLengthInChar() == 9, "a colour is nine characters");
        }
        Require(colour == text, "the colour parser leaves its text alone");
    }

    void ReadValue(QELIDOMElement_var& element) {
        QELUnicodeString text("sentinel");
        const bool isText = GetValueNode(element, text);
        if (!isText) Require(text.IsEmpty(), "a failed value read leaves an empty string");
        if (isText) Require(!text.IsEmpty(), "a value read gives at least one character");

        KOVAString wide(u"sentinel");
        Require(GetValueNode(element, wide) == isText, "the wide value reader agrees with the string reader");
        Require(wide == HXMStringUtilities::QELUnicodeStringToKOVAString(text),
                "the wide value reader gives the same text");

        int number = 0;
        if (GetValueNode(element, number)) {
            Require(isText, "a number value is a text value");
            double asDouble = 0.0;
            Require(text.ConvertToNum(asDouble, "%le") != 0 && asDouble == number,
                    "a number value is that number");
        }
    }

    QELUnicodeString _tag;
    bool _walk;
    QELIDOMElement_var _handed;
};

// The tag of the document's root, read straight from the DOM service, so
// that the restorator can ask for it.
bool RootOf(const std::uint8_t* data, std::size_t size, QELIDOMElement_var& root) {
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    Require(builder != nullptr, "a builder can be created");
    QELIDOMDocument_var document;
    if (builder->parseMemory(reinterpret_cast<const char*>(data), size, document) < 0 || document == nullptr)
        return false;
    document->getDocumentElement(root);
    return root != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kova_fuzz::FuzzTempFile file("kova-fuzz-reader");
    if (!file.Write(data, size)) return 0;

    HXMXmlDocReader reader;
    const bool loaded = reader.Initialize(file.Path().c_str()).IsSuccess();

    QELIDOMElement_var root;
    Require(RootOf(data, size, root) == loaded, "a file and the same bytes in memory parse alike");

    // The reader's memory form agrees with its file form, down to the
    // diagnosis, which is there exactly when the load failed.
    HXMXmlDocReader fromMemory;
    Require(fromMemory.InitializeFromMemory(reinterpret_cast<const char*>(data), size).IsSuccess() == loaded,
            "the reader loads bytes from memory as from a file");
    const HXMXmlDiagnosis why = reader.GetDiagnosis();
    const HXMXmlDiagnosis whyInMemory = fromMemory.GetDiagnosis();
    Require(why.IsFailure() != loaded, "a diagnosis is there exactly when the load failed");
    Require(why.GetKind() == whyInMemory.GetKind() && why.GetMessage() == whyInMemory.GetMessage() &&
                why.GetLine() == whyInMemory.GetLine() && why.GetColumn() == whyInMemory.GetColumn(),
            "a file and the same bytes in memory are refused alike");
    Require(loaded || (!why.GetMessage().IsEmpty() && why.GetMessage().Str().find('\n') == std::string::npos),
            "a failure has a message of one line");
    if (!loaded) return 0;
    const QELUnicodeString rootTag = NameOf(root);

    // The root's own tag: handed the first child of that tag, else the root.
    // Either way the whole subtree is walked.
    WalkingRestorator walker(rootTag, true);
    Require(reader.Restore(walker).IsSuccess(), "the root's tag is always found");
    Require(walker.Handed() != nullptr && NameOf(walker.Handed()) == rootTag,
            "the handed element bears the tag");

    // A tag nobody bears (no XML name holds a space): the restorator is not
    // called.
    WalkingRestorator stranger(rootTag + " ", false);
    Require(!reader.Restore(stranger).IsSuccess() && stranger.Handed() == nullptr,
            "an absent tag fails without calling the restorator");

    // A failed second Initialize leaves the loaded document in place.
    Require(!reader.Initialize("").IsSuccess(), "an empty path fails");
    WalkingRestorator again(rootTag, false);
    Require(reader.Restore(again).IsSuccess(), "the reader keeps its document after a failed Initialize");
    return 0;
}
