// Fuzz target: the fuzzer's bytes are a program for the writer -- root name,
// header values, elements, value elements, attributes and generators, with
// names and values drawn from the bytes. A model records every step the
// writer reported as done. The document is then saved and read back, and
// the file must hold exactly the model: every accepted name and value
// identical, nothing of a refused one.
#include "FuzzInput.h"
#include "FuzzTempFile.h"

#include "HXMStringUtilities.h"
#include "HXMXmlAttributeIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNodeList.h"
#include "QELXMLDOMService.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kova_fuzz::FuzzInput;

// A plain function, not assert, so the check and the calls inside its argument run in every build.
// Aborting makes the fuzzer keep the input as a crash, and the printed text tells which rule
// broke.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "writer fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Bounds one input's work.
constexpr std::size_t kMaxSteps = 400;
// A generator counts as one step of the outer program, so its own steps come on top of kMaxSteps.
// Choice draws below its bound, as the table indexing here relies on, so one generator runs at
// most 23 steps.
constexpr std::size_t kMaxGeneratorSteps = 24;

// Names and values worth trying more often than random bytes would: valid
// and invalid XML names, text that must be escaped, blanks that the readers
// treat specially, multi-byte and malformed UTF-8, characters XML cannot hold.
const char* const kNames[] = {"a",
                              "Part",
                              "Header",
                              "x:y",
                              "_n",
                              "n.1",
                              "n-2",
                              "\xC3\xA9l\xC3\xA9ment",
                              "\xE9\x83\xA8\xE5\x93\x81",
                              "",
                              "1a",
                              "a b",
                              "<",
                              "a>",
                              "&",
                              "xmlns",
                              "xml:lang",
                              "\xC3",
                              "\x01",
                              "-",
                              "a\n"};
const char* const kValues[] = {
    "",       "12",           "-7",    "3.25",    "1e40",         "True",     "False",
    " True ", "#FF00800A",    "]]>",   "a<b&c>d", "\"'",          "&amp;",    "\r\n",
    "\r",     "\t",           " lead", "trail ",  "  ",           "\xC3\xA9", "\xF0\x9F\x98\x80",
    "\xC3",   "\xED\xA0\x80", "\x01",  "\x7F",    "\xEF\xBF\xBE", "<!-- -->", "<![CDATA[x]]>"};

// One draw in four gives random bytes, one the root's name and two a table entry. Repeating the
// root's name is what lets RunGenerator reach the case where the generator is handed the root
// itself.
std::string Name(FuzzInput& in, const std::string& rootName) {
    const std::size_t choice = in.Choice(4);
    if (choice == 0) return in.Bytes(10);
    if (choice == 1) return rootName;
    return kNames[in.Choice(sizeof kNames / sizeof kNames[0])];
}

// Draws 0 to 2 give random bytes, 3 the text with a zero inside, and 4 to 7, half of all draws, a
// table entry.
std::string Value(FuzzInput& in) {
    const std::size_t choice = in.Choice(8);
    if (choice < 3) return in.Bytes(24);
    // A zero inside the text: XML cannot hold it, so it must never pass.
    if (choice == 3) return std::string("a\0b", 3);
    return kValues[in.Choice(sizeof kValues / sizeof kValues[0])];
}

// Takes the whole std::string and not its c_str(), so that a zero byte and what follows it are
// still part of what the writer is asked to store.
QELUnicodeString Text(const std::string& bytes) {
    return QELUnicodeString(bytes);
}

// What a typed attribute was written from, so that its reader can be checked.
struct Typed {
    // Selects the check in CheckTyped and tells which one of the fields below holds the source
    // value. None marks an attribute written from plain text, for which only the text is compared.
    enum Kind { None, Int, ExactDouble, ShortDouble, UInt64, Bool, Colour } kind = None;
    std::int64_t integer = 0;
    std::uint64_t unsignedValue = 0;
    double real = 0.0;
    bool flag = false;
    unsigned int colour[4] = {0, 0, 0, 0};
};

// value is the exact text handed to the writer and typed is what that text was made from. Both
// describe the last accepted write under this name.
struct ModelAttribute {
    std::string name;
    std::string value;
    Typed typed;
};

// What one element must look like when read back. Children are held by index, in the order they
// were added, and CompareOne pairs them with the file's elements by position.
struct ModelElement {
    std::string name;
    std::vector<ModelAttribute> attributes;
    std::vector<std::size_t> children;  // indices into the model
    // May be true while text is empty: an accepted empty value reads back like no value at all,
    // and CompareOne treats the two alike.
    bool hasText = false;
    std::string text;
    bool anyText = false;  // the header's date: its text is not known ahead
    bool opaque = false;   // a header that failed part-way: not compared
    // The live element in the writer's document, used as target of later steps. It is null for the
    // elements of a complete header, which keeps the program from changing them.
    QELIDOMElement_var dom;
};

// Mirrors the writer's document. Index 0 is the root, and since nothing is ever removed, an index
// stays valid for the whole input.
class Model {
public:
    // Elements with a DOM reference may be picked as targets of later steps.
    std::size_t Add(const std::string& name, const QELIDOMElement_var& dom, std::size_t parent) {
        // Done before the push below, while the size still equals the index the new element is
        // about to get.
        if (dom != nullptr) _pickable.push_back(_elements.size());
        _elements.push_back(ModelElement{});
        ModelElement& element = _elements.back();
        element.name = name;
        element.dom = dom;
        const std::size_t index = _elements.size() - 1;
        // The order of these calls is the expected document order, so an element has to be added
        // to the model in the same order as the writer appends it.
        if (parent != kNoParent) _elements[parent].children.push_back(index);
        return index;
    }

    void SetAttribute(std::size_t index, const std::string& name, const std::string& value,
                      const Typed& typed) {
        // An XML element holds one attribute per name, so a second accepted write replaces the
        // first. The typed source is replaced with it: after writing 5 and then "abc" under one
        // name, a kept Int kind would make CheckTyped look for a number.
        for (ModelAttribute& attribute : _elements[index].attributes) {
            if (attribute.name == name) {
                attribute.value = value;
                attribute.typed = typed;
                return;
            }
        }
        _elements[index].attributes.push_back(ModelAttribute{name, value, typed});
    }

    ModelElement& operator[](std::size_t index) { return _elements[index]; }
    std::size_t Size() const noexcept { return _elements.size(); }
    // Needs at least one pickable element, which the root added first provides. With a single
    // candidate no input is consumed.
    std::size_t Pick(FuzzInput& in) const {
        return _pickable.size() == 1 ? _pickable[0] : _pickable[in.Choice(_pickable.size())];
    }

    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

private:
    std::deque<ModelElement> _elements;  // references stay valid as it grows
    std::vector<std::size_t> _pickable;
};

// Counts nodes of every kind, text included, so it also shows whether a refused step left text
// behind. A null list counts as no children.
unsigned int ChildCount(const QELIDOMElement_var& element) {
    QELIDOMNodeList_var children;
    element->getChildNodes(children);
    unsigned int count = 0;
    if (children != nullptr) children->getLength(count);
    return count;
}

// Looks one level up only. That is enough here, because new elements are asked for under parents
// that are in the document already.
bool IsInTree(const QELIDOMElement_var& element) {
    QELIDOMNode_var parent;
    element->getParentNode(parent);
    return parent != nullptr;
}

// The operations a program can use, either on the writer directly or
// through a generator's forwarding operations.
class Primitives {
public:
    virtual ~Primitives() = default;
    virtual KOVAResult AddNode(QELIDOMElement_var& parent, const std::string& name,
                               QELIDOMElement_var& out) = 0;
    virtual KOVAResult AddValueNode(QELIDOMElement_var& parent, const std::string& name,
                                    const std::string& value, QELIDOMElement_var& out) = 0;
    virtual KOVAResult AddNodeAttribute(QELIDOMElement_var& element, const std::string& name,
                                        const std::string& value) = 0;
};

// Sends each operation straight to the writer. It keeps a reference, so the writer must outlive
// it.
class WriterPrimitives final : public Primitives {
public:
    explicit WriterPrimitives(HXMXmlDocWriter& writer) : _writer(writer) {}
    KOVAResult AddNode(QELIDOMElement_var& parent, const std::string& name,
                       QELIDOMElement_var& out) override {
        return _writer.AddNode(parent, Text(name), out);
    }
    KOVAResult AddValueNode(QELIDOMElement_var& parent, const std::string& name, const std::string& value,
                            QELIDOMElement_var& out) override {
        return _writer.AddValueNode(parent, Text(name), Text(value), out);
    }
    KOVAResult AddNodeAttribute(QELIDOMElement_var& element, const std::string& name,
                                const std::string& value) override {
        return _writer.AddNodeAttribute(element, Text(name), Text(value));
    }

private:
    HXMXmlDocWriter& _writer;
};

// Declared ahead because the two classes need each other: a generator calls back into the program,
// and the program creates generators. For the same reason GenerateElement is defined after
// Program.
class Program;

// A generator whose element and content come from the program's bytes. Its
// wide-string overloads are used only for text that survives the trip
// through UTF-16 unchanged.
class FuzzGenerator final : public HXMXmlGeneratorA, public Primitives {
public:
    FuzzGenerator(Program& program, std::string name) : _program(program), _name(std::move(name)) {}
    ~FuzzGenerator() override = default;

    QELUnicodeString GetElementName() override { return Text(_name); }
    KOVAResult GenerateElement(QELIDOMElement_var& element) override;

    KOVAResult AddNode(QELIDOMElement_var& parent, const std::string& name,
                       QELIDOMElement_var& out) override {
        // The qualified name is needed: the override here hides the base's overloads, so an
        // unqualified call would not find them.
        return HXMXmlGeneratorA::AddNode(parent, Text(name), out);
    }
    KOVAResult AddValueNode(QELIDOMElement_var& parent, const std::string& name, const std::string& value,
                            QELIDOMElement_var& out) override {
        // This overload takes the name as a C string, which ends at the first zero. A name such as
        // "a", zero, "b" would be asked for as "a" while the model records all three bytes, so
        // such names take the other overload.
        if (RoundTripsThroughUtf16(value) && name.find('\0') == std::string::npos) {
            return HXMXmlGeneratorA::AddValueNode(parent, name.c_str(), Wide(value), out);
        }
        return HXMXmlGeneratorA::AddValueNode(parent, Text(name), Text(value), out);
    }
    KOVAResult AddNodeAttribute(QELIDOMElement_var& element, const std::string& name,
                                const std::string& value) override {
        // Same choice as in AddValueNode: the name must survive as a C string and the value must
        // survive the conversion, or the model and the writer would be given different text.
        if (RoundTripsThroughUtf16(value) && name.find('\0') == std::string::npos) {
            return HXMXmlGeneratorA::AddNodeAttribute(element, name.c_str(), Wide(value));
        }
        return HXMXmlGeneratorA::AddNodeAttribute(element, Text(name), Text(value));
    }

    // The text forms, for the program's typed attributes.
    static QELUnicodeString Form(int value) { return AsString(value); }
    // The overloads differ by argument type alone, so callers cast to the exact type. A
    // std::int64_t converts equally well to all four and would not compile.
    static QELUnicodeString Form(double value) { return AsString(value); }
    static QELUnicodeString Form(unsigned long long value) { return AsString(value); }
    static QELUnicodeString Form(bool value) { return AsString(value); }
    static QELUnicodeString Exact(double value) { return AsExactString(value); }
    // Taking the array by reference fixes its length at four, so a shorter array is refused by the
    // compiler.
    static QELUnicodeString Colour(const unsigned int (&c)[4]) {
        return ColorAsString(c[0], c[1], c[2], c[3]);
    }

    // Tells a generator that was run, even one that then reported failure, from one whose element
    // the writer refused.
    bool Called() const noexcept { return _called; }
    const QELIDOMElement_var& Element() const noexcept { return _element; }

private:
    static KOVAString Wide(const std::string& value) {
        return HXMStringUtilities::QELUnicodeStringToKOVAString(Text(value));
    }
    // The conversion replaces malformed UTF-8, and a zero ends the wide
    // text; such values go the narrow way, which keeps them as they are.
    static bool RoundTripsThroughUtf16(const std::string& value) {
        if (value.find('\0') != std::string::npos) return false;
        const QELUnicodeString text = Text(value);
        // Decides by making the trip both ways and comparing, so no separate rule about valid
        // UTF-8 has to be kept in step with the conversion.
        return HXMStringUtilities::KOVAStringToQELUnicodeString(Wide(value)) == text;
    }

    // The generator lives on RunGenerator's stack, within the lifetime of the program it refers
    // to.
    Program& _program;
    std::string _name;
    bool _called = false;
    QELIDOMElement_var _element;
};

// Turns the input into writer operations. After each one it checks the immediate effect and
// records an accepted step, so that the model and the live document agree before the next step
// picks its target.
class Program {
public:
    // The model must already hold the root at index 0 before Run is called, since every step picks
    // a target from it.
    Program(FuzzInput& in, HXMXmlDocWriter& writer, Model& model, std::string rootName)
        : _in(in), _writer(writer), _model(model), _rootName(std::move(rootName)) {}

    // Runs up to `steps` operations through `primitives`; any element made
    // so far may be a target, a generator's own or not.
    void Run(Primitives& primitives, std::size_t steps, bool allowGenerators) {
        // Running out of bytes ends the program early, so a short input means a short program.
        for (std::size_t step = 0; step < steps && !_in.Empty(); ++step) {
            // Draw 6 falls to the default case. With six choices it cannot come up, which keeps a
            // generator from starting another generator and bounds the nesting to one level.
            switch (_in.Choice(allowGenerators ? 7 : 6)) {
            case 0: AddNode(primitives); break;
            case 1:
            // Two of the draws lead here, so value elements are made twice as often as empty ones.
            case 2: AddValueNode(primitives); break;
            case 3: AddAttribute(primitives); break;
            case 4: AddTypedAttribute(primitives); break;
            case 5: AddToNull(primitives); break;
            default: RunGenerator(); break;
            }
        }
    }

private:
    std::size_t Pick() { return _model.Pick(_in); }

    void AddNode(Primitives& primitives) {
        // The draws are separate statements because the order in which function arguments are
        // evaluated is unspecified. One input must mean the same program with every compiler, or a
        // crash could not be replayed.
        const std::size_t parent = Pick();
        const std::string name = Name(_in, _rootName);
        QELIDOMElement_var out;
        // Taken before the call, so that a refusal can be compared with the state it should have
        // left untouched.
        const unsigned int before = ChildCount(_model[parent].dom);
        if (primitives.AddNode(_model[parent].dom, name, out).IsSuccess()) {
            Require(out != nullptr, "a successful AddNode gives its element");
            _model.Add(name, out, parent);
        } else {
            Require(ChildCount(_model[parent].dom) == before, "a refused element leaves no trace");
        }
    }

    void AddValueNode(Primitives& primitives) {
        const std::size_t parent = Pick();
        const std::string name = Name(_in, _rootName);
        const std::string value = Value(_in);
        QELIDOMElement_var out;
        const unsigned int before = ChildCount(_model[parent].dom);
        if (primitives.AddValueNode(_model[parent].dom, name, value, out).IsSuccess()) {
            Require(out != nullptr, "a successful AddValueNode gives its element");
            const std::size_t index = _model.Add(name, out, parent);
            // Set for an empty value too. The comparison looks at the text's length before it
            // expects anything to read back.
            _model[index].hasText = true;
            _model[index].text = value;
        } else if (out != nullptr && IsInTree(out)) {
            // The element was made and the text refused: it stays, empty.
            Require(ChildCount(out) == 0, "a refused value leaves no text");
            // Recorded without hasText, so the saved file must show the element and must show no
            // text in it.
            _model.Add(name, out, parent);
        } else {
            // Reached when no element was given or it has no parent. The case above must be split
            // off first, because there the parent has rightly gained a child.
            Require(ChildCount(_model[parent].dom) == before, "a refused value element leaves no trace");
        }
    }

    void AddAttribute(Primitives& primitives) {
        const std::size_t element = Pick();
        const std::string name = Name(_in, _rootName);
        const std::string value = Value(_in);
        // A refusal is not checked here but at the end. The model keeps its former state, so an
        // attribute that slipped in breaks the count in CompareAttributes, and a refused overwrite
        // must have left the earlier value in place.
        if (primitives.AddNodeAttribute(_model[element].dom, name, value).IsSuccess()) {
            // The empty Typed also clears the source of an earlier typed write to the same name.
            _model.SetAttribute(element, name, value, Typed{});
        }
    }

    // The number, word or colour is first turned into text by the generator's conversions, then
    // written like any other attribute. The source value is kept with it so that the matching
    // typed reader can be checked after the save.
    void AddTypedAttribute(Primitives& primitives) {
        const std::size_t element = Pick();
        const std::string name = Name(_in, _rootName);
        Typed typed;
        QELUnicodeString text;
        switch (_in.Choice(6)) {
        case 0:
            typed.kind = Typed::Int;
            // Uses all 32 bits as a signed number, so negatives occur as often as positives:
            // 0xFFFFFFFF becomes -1 and must be written as "-1".
            typed.integer = static_cast<std::int32_t>(_in.U32());
            text = FuzzGenerator::Form(static_cast<int>(typed.integer));
            Require(text.Str() == std::to_string(typed.integer), "an int is written in decimal");
            break;
        case 1:
        case 2: {
            const std::uint64_t bits = _in.U64();
            // Copies the bit pattern instead of converting the number, so that NaNs, infinities,
            // negative zero and subnormals turn up as well as ordinary reals.
            std::memcpy(&typed.real, &bits, sizeof typed.real);
            typed.kind = _in.Flag() ? Typed::ExactDouble : Typed::ShortDouble;
            text = typed.kind == Typed::ExactDouble ? FuzzGenerator::Exact(typed.real)
                                                    : FuzzGenerator::Form(typed.real);
            // Number formatting in the C library follows the locale, and some locales use a comma,
            // which would make the file depend on the machine that wrote it.
            Require(text.Str().find(',') == std::string::npos, "a real is written with a point");
            break;
        }
        case 3:
            typed.kind = Typed::UInt64;
            typed.unsignedValue = _in.U64();
            // The cast picks the overload: where std::uint64_t is unsigned long, it is a different
            // type from unsigned long long and the call would be ambiguous.
            text = FuzzGenerator::Form(static_cast<unsigned long long>(typed.unsignedValue));
            Require(text.Str() == std::to_string(typed.unsignedValue), "a count is written in decimal");
            break;
        case 4:
            typed.kind = Typed::Bool;
            typed.flag = _in.Flag();
            text = FuzzGenerator::Form(typed.flag);
            break;
        default:
            typed.kind = Typed::Colour;
            // Each piece is either a byte or anything up to 4095. Pieces above 255 are wanted:
            // CheckTyped then expects the colour parser to refuse the text.
            for (unsigned int& part : typed.colour) part = _in.Flag() ? _in.Byte() : _in.U32() % 4096;
            text = FuzzGenerator::Colour(typed.colour);
            break;
        }
        if (primitives.AddNodeAttribute(_model[element].dom, name, text.Str()).IsSuccess()) {
            _model.SetAttribute(element, name, text.Str(), typed);
        }
    }

    // A null parent or element is refused and changes nothing.
    void AddToNull(Primitives& primitives) {
        QELIDOMElement_var none;
        QELIDOMElement_var out;
        // The name is a valid one, so the null parent is the sole reason to refuse. out starts
        // null and must still be null, which also readies it for the next call.
        Require(!primitives.AddNode(none, "a", out).IsSuccess() && out == nullptr,
                "AddNode refuses a null parent");
        Require(!primitives.AddValueNode(none, "a", "v", out).IsSuccess() && out == nullptr,
                "AddValueNode refuses a null parent");
        Require(!primitives.AddNodeAttribute(none, "a", "v").IsSuccess(),
                "AddNodeAttribute refuses a null element");
    }

    void RunGenerator() {
        const std::string name = Name(_in, _rootName);
        FuzzGenerator generator(*this, name);
        // This reference is held while Generate adds elements to the model. It stays valid because
        // a deque does not move its elements when it grows at the end.
        QELIDOMElement_var& root = _model[0].dom;
        const unsigned int before = ChildCount(root);
        const std::size_t sizeBefore = _model.Size();
        // Runs the generator before returning: GenerateElement leads into Generated, which changes
        // both the document and the model. Everything compared below is therefore read either just
        // before or just after this call.
        const KOVAResult result = _writer.Generate(generator);
        // No new child is made in this case, the root itself is handed over. The result is not
        // checked, because Generated reports failure on purpose now and then.
        if (name == _rootName) {
            Require(generator.Called() && generator.Element() == root,
                    "a generator of the root's tag fills the root");
        } else if (generator.Called()) {
            // Its element was appended to the root before anything else.
            Require(_model.Size() >= sizeBefore, "the model only grows");
            // Holds whatever the generator returned: an element whose generator failed stays in
            // the document, and the model keeps it too.
            Require(generator.Element() != nullptr && IsInTree(generator.Element()),
                    "a generator's element is in place");
        } else {
            // The generator did not run, so its failure can only come from the writer refusing the
            // element, and the root must have as many children as before.
            Require(!result.IsSuccess() && ChildCount(root) == before,
                    "a refused generator element leaves no trace");
        }
    }

    // Lets GenerateElement call Generated, which is private because it makes sense only while the
    // writer is running a generator.
    friend class FuzzGenerator;

    // Called from GenerateElement: the generator's element joins the model
    // first, then the generator runs a short program of its own.
    KOVAResult Generated(FuzzGenerator& generator, const std::string& name, QELIDOMElement_var& element) {
        // The root is in the model already, and adding it again would demand a second element in
        // the file. Any other element hangs directly under the root, hence parent 0. It is added
        // before Run so that the steps below can pick it.
        if (element != _model[0].dom) _model.Add(name, element, 0);
        // Gives the generator the writer that is running it, before Run uses its forwarding
        // operations, so that both routes write into one document.
        Require(generator.UseSharedDocWriter(&_writer).IsSuccess(), "a generator takes any writer");
        Run(generator, _in.Choice(kMaxGeneratorSteps), false);
        // One run in eight reports failure after its work is done. The model is not rolled back,
        // so the elements and attributes written up to then must still be in the saved file.
        return _in.Choice(8) == 0 ? KOVAResult(KOVA_E_FAIL) : KOVAResult(KOVA_S_OK);
    }

    // Shared by the outer run and a generator's run: the inner one reads on from where the outer
    // stopped, and the outer continues after it.
    FuzzInput& _in;
    HXMXmlDocWriter& _writer;
    Model& _model;
    std::string _rootName;
};

KOVAResult FuzzGenerator::GenerateElement(QELIDOMElement_var& element) {
    // Both fields are set before any step runs, so RunGenerator can examine them even when this
    // call ends in failure.
    _called = true;
    _element = element;
    return _program.Generated(*this, _name, element);
}

// Reads the saved document back and compares it with the model.
class ComparingRestorator final : public HXMXmlRestoratorA {
public:
    // Being a restorator gives the comparison access to the typed readers, such as
    // GetNodeAttribute, GetValueNode and ColorFromString, which are then tested on the saved
    // document.
    ComparingRestorator(Model& model, std::string tag) : _model(model), _tag(std::move(tag)) {}
    ~ComparingRestorator() override = default;

    QELUnicodeString GetElementName() override { return Text(_tag); }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        // Only remembers the element. Comparing here would be wrong when the root has a child of
        // its own name, because the reader may hand over that child; the caller starts Compare
        // from the true root instead.
        _handed = element;
        return KOVA_S_OK;
    }
    const QELIDOMElement_var& Handed() const noexcept { return _handed; }

    // index and read must stand for the same element. The pairs still to be compared are kept in a
    // vector and not on the call stack, so a long chain of nested elements costs no recursion.
    void Compare(std::size_t index, QELIDOMElement_var read) {
        std::vector<std::pair<std::size_t, QELIDOMElement_var>> pending{{index, std::move(read)}};
        while (!pending.empty()) {
            // Moves the pair out before it is popped. CompareOne appends to the same vector, which
            // may reallocate, so a reference into it would not do.
            auto [modelIndex, element] = std::move(pending.back());
            pending.pop_back();
            CompareOne(_model[modelIndex], element, pending);
        }
    }

private:
    void CompareOne(ModelElement& expected, QELIDOMElement_var& element,
                    std::vector<std::pair<std::size_t, QELIDOMElement_var>>& pending) {
        QELUnicodeString name;
        element->getNodeName(name);
        Require(name.Str() == expected.name, "an element reads back with its name");
        // The name is still checked, but the attributes and children are not, and since no child
        // is queued the whole subtree is left out.
        if (expected.opaque) return;

        CompareAttributes(expected, element);

        QELIDOMNodeList_var children;
        element->getChildNodes(children);
        unsigned int count = 0;
        children->getLength(count);
        // Pairs by position: the first element node found belongs to the first recorded child, and
        // so on. Two siblings that changed places fail on their names or on their content.
        std::size_t nextChild = 0;
        std::string text;
        bool otherNodes = false;
        for (unsigned int i = 0; i < count; ++i) {
            QELIDOMNode_var child;
            children->item(i, child);
            unsigned short type = 0;
            child->getNodeType(type);
            if (type == 1) {
                // Checked before the index is used, so an extra element in the file ends in a
                // message and not in a read past the vector's end.
                Require(nextChild < expected.children.size(), "no element appears that was not added");
                pending.emplace_back(expected.children[nextChild++], QELIDOMElement_var(child));
            } else if (type == 3 || type == 4) {
                QELUnicodeString part;
                child->getNodeValue(part);
                text += part.Str();
            } else {
                otherNodes = true;
            }
        }
        Require(nextChild == expected.children.size(), "every added element reads back");
        Require(!otherNodes, "only elements and text are written");

        QELUnicodeString value;
        const bool isValue = GetValueNode(element, value);
        // With children present, the element's own text may be mixed with indentation. If it had a
        // text, the two cannot be told apart and nothing is compared; if not, all text found must
        // be blanks.
        if (!expected.children.empty()) {
            // Indentation may only add blanks between elements.
            if (!expected.hasText) {
                Require(text.find_first_not_of(" \t\r\n") == std::string::npos,
                        "indentation adds only blanks");
            }
            return;
        }
        if (expected.anyText) {
            Require(isValue, "the date reads back");
        } else if (expected.hasText && !expected.text.empty()) {
            // Unlike the attribute readers, the value reader must not strip: a value of two spaces
            // has to come back as two spaces.
            Require(isValue && value.Str() == expected.text, "a value reads back identical");
        } else {
            // Covers an element without a value, one whose value was refused, and one given an
            // empty value. No indentation may show up in it either.
            Require(!isValue && text.empty(), "an element without value reads back without text");
        }
    }

    void CompareAttributes(ModelElement& expected, QELIDOMElement_var& element) {
        HXMXmlAttributeIterator iterator(element);
        // Equal counts, together with the lookup below and the fact that XML forbids two
        // attributes of one name in an element, make the match exact: none lost and none added.
        Require(iterator.GetAllChildrenCount() == static_cast<int>(expected.attributes.size()),
                "exactly the accepted attributes read back");
        while (iterator.Next()) {
            QELIDOMAttr_var attribute = iterator.Current();
            QELUnicodeString attributeName;
            attribute->getName(attributeName);
            const ModelAttribute* model = nullptr;
            // Looked up by name, since the order of attributes means nothing in XML. SetAttribute
            // keeps names unique, so at most one candidate fits.
            for (const ModelAttribute& candidate : expected.attributes) {
                if (candidate.name == attributeName.Str()) model = &candidate;
            }
            Require(model != nullptr, "no attribute appears that was not accepted");
            QELUnicodeString raw;
            attribute->getValue(raw);
            // The raw value is compared first, because the string reader below removes surrounding
            // blanks: " True " must be stored with its spaces, though the reader gives "True".
            Require(raw.Str() == model->value, "an attribute value reads back identical");
            QELUnicodeString stripped;
            Require(GetNodeAttribute(element, model->name.c_str(), stripped) && stripped == raw.Strip(3),
                    "the string reader gives the value without surrounding blanks");
            CheckTyped(element, *model);
        }
    }

    void CheckTyped(QELIDOMElement_var& element, const ModelAttribute& attribute) {
        const char* key = attribute.name.c_str();
        const Typed& typed = attribute.typed;
        switch (typed.kind) {
        case Typed::None: break;
        case Typed::Int: {
            int value = 0;
            Require(GetNodeAttribute(element, key, value) && value == typed.integer, "an int reads back");
            break;
        }
        case Typed::ExactDouble: {
            double value = 0.0;
            Require(GetNodeAttribute(element, key, value), "an exact real reads back");
            // NaN is unequal to everything, itself included, so it needs a test of its own.
            if (std::isnan(typed.real)) {
                Require(std::isnan(value), "NaN reads back as NaN");
            } else {
                // Negative zero equals zero, so comparing values alone would not notice a lost
                // sign.
                Require(value == typed.real && std::signbit(value) == std::signbit(typed.real),
                        "an exact real reads back to the same bits");
            }
            break;
        }
        case Typed::ShortDouble: {
            double value = 0.0;
            Require(GetNodeAttribute(element, key, value), "a real reads back");
            if (std::isnan(typed.real)) {
                Require(std::isnan(value), "NaN reads back as NaN");
            } else if (std::isinf(typed.real)) {
                // Kept apart from the tolerance test below, where infinity minus infinity gives
                // NaN and the comparison would fail on a correct result.
                Require(value == typed.real, "an infinity reads back");
            } else {
                // The short form keeps about six digits: 1.2345678 written as 1.23457 is off by
                // about 0.0000022, within the allowed 0.0000123. DBL_MIN keeps the tolerance above
                // zero for zero itself and for values so small that the product vanishes.
                const double tolerance = std::fabs(typed.real) * 1e-5 + DBL_MIN;
                Require(std::fabs(value - typed.real) <= tolerance || std::isinf(value),
                        "a real reads back to six digits");
            }
            break;
        }
        case Typed::UInt64: {
            int value = 0;
            // The value is read back as an int, so only counts that fit are checked: 2147483647
            // is, 2147483648 is not. Larger ones are still covered by the comparison of the raw
            // text.
            if (typed.unsignedValue <= static_cast<std::uint64_t>(INT_MAX)) {
                Require(GetNodeAttribute(element, key, value) &&
                            value == static_cast<int>(typed.unsignedValue),
                        "a small count reads back as an int");
            }
            break;
        }
        case Typed::Bool: {
            // Starts as the opposite of the expected value, so a reader that reports success
            // without storing anything is noticed.
            bool value = !typed.flag;
            Require(GetNodeAttribute(element, key, value) && value == typed.flag, "a bool reads back");
            break;
        }
        case Typed::Colour: {
            QELUnicodeString text;
            GetNodeAttribute(element, key, text);
            int parts[4] = {0, 0, 0, 0};
            const bool read = ColorFromString(text, parts[0], parts[1], parts[2], parts[3]).IsSuccess();
            bool small = true;
            for (unsigned int part : typed.colour) small = small && part <= 255;
            // Works both ways: pieces 255, 0, 10, 128 must be read, while a single piece of 256
            // must make the parser refuse the whole colour.
            Require(read == small, "a colour of byte-sized pieces reads back, a wider one does not");
            if (read) {
                for (int i = 0; i < 4; ++i) {
                    Require(parts[i] == static_cast<int>(typed.colour[i]), "a colour piece reads back");
                }
            }
            break;
        }
        }
    }

    Model& _model;
    std::string _tag;
    QELIDOMElement_var _handed;
};

// The header's elements as the writer must have built them.
void AddHeaderModel(Model& model, const HXMXmlDocumentInfo& info, bool product,
                    const std::string (&productValues)[2], bool reference,
                    const std::string (&referenceValues)[3], std::uint32_t uniqueID) {
    // Takes no DOM reference, so later steps cannot pick the header or anything in it. The calls
    // below must follow the order in which the writer builds the header, as the comparison goes by
    // position.
    const std::size_t header = model.Add("Header", nullptr, 0);
    // Adds one element holding text and returns its index, which the caller needs to change the
    // entry afterwards.
    const auto value = [&](std::size_t parent, const std::string& name, const std::string& text) {
        const std::size_t index = model.Add(name, nullptr, parent);
        model[index].hasText = true;
        model[index].text = text;
        return index;
    };
    value(header, info.GetGeneratorVersionTagName().Str(), info.GetGeneratorVersionString().Str());
    value(header, "Generator", info.GetGeneratorName().Str());
    // The time of writing cannot be predicted, so the comparison merely requires that some text is
    // there.
    model[value(header, "Created", "")].anyText = true;
    if (product) {
        const std::size_t container = model.Add("ProductStrutureInfo", nullptr, header);
        value(container, "ProductName", productValues[0]);
        value(container, "ProductSourceFilePath", productValues[1]);
    }
    if (reference) {
        const std::size_t container = model.Add("PartReferenceInfo", nullptr, header);
        value(container, "ReferenceName", referenceValues[0]);
        value(container, "ReferenceStorageName", referenceValues[1]);
        value(container, "ReferenceType", referenceValues[2]);
        // The id is expected in signed form: 4294967295 must be stored as "-1".
        value(container, "ReferenceUniqueID", std::to_string(static_cast<std::int32_t>(uniqueID)));
    }
}

}  // namespace

// Draws the header values and the root's name, initializes the writer, lets the program edit the
// document, then saves it and compares the file with the model. A rejected root name ends the run
// early, after checking that nothing can be saved.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static because the fuzzer calls this function many times in one process; all runs share one
    // path, so each must clear what the last one left.
    static const kova_fuzz::FuzzTempFile file("kova-fuzz-writer");
    FuzzInput in(data, size);

    HXMXmlDocWriter writer;
    // The header values are set before Initialize, which builds the header from them.
    const bool withHeader = in.Flag();
    HXMXmlDocumentInfo info;
    bool product = false;
    bool reference = false;
    std::string productValues[2];
    std::string referenceValues[3];
    std::uint32_t uniqueID = 0;
    if (withHeader) {
        // Half of the inputs use a valid tag. The others may draw a name that XML does not allow,
        // which is how a header comes to fail part-way.
        const std::string tag = in.Flag() ? "BridgeonVersion" : Name(in, "");
        const std::string generatorName = Value(in);
        const std::string versionText = Value(in);
        info = HXMXmlDocumentInfo(Text(generatorName), Text(versionText), Text(tag),
                                  HXMXmlVersion::HXMXmlVersion_Current);
        Require(writer.SetDocumentInfo(info).IsSuccess(), "the header setters always succeed");
        product = in.Flag();
        if (product) {
            for (std::string& v : productValues) v = Value(in);
            Require(writer.SetProductInfo(Text(productValues[0]), Text(productValues[1])).IsSuccess(),
                    "the header setters always succeed");
        }
        reference = in.Flag();
        if (reference) {
            for (std::string& v : referenceValues) v = Value(in);
            uniqueID = in.U32();
            Require(writer
                        .SetReferenceInfo(Text(referenceValues[0]), Text(referenceValues[1]),
                                          Text(referenceValues[2]), uniqueID)
                        .IsSuccess(),
                    "the header setters always succeed");
        }
    }
    const std::string rootName = in.Flag() ? std::string("Document") : Name(in, "");

    // Removes the file of the previous run, which would otherwise be taken for the output of a
    // save that should have failed.
    file.Remove();
    const bool initialized = writer.Initialize(Text(rootName), withHeader).IsSuccess();
    // Asked for even when Initialize failed, because the root may exist although the header could
    // not be completed. The program then goes on with that document.
    QELIDOMElement_var root = writer.GetRoot();
    if (root == nullptr) {
        Require(!initialized, "a successful Initialize gives a root");
        Require(!writer.Save(file.Path().c_str()).IsSuccess(), "a writer without a document does not save");
        Require(file.Read().empty(), "a failed save leaves no file");
        return 0;
    }

    Model model;
    // Must be the first entry: index 0 stands for the root throughout, in RunGenerator, in
    // Generated and in the final comparison.
    model.Add(rootName, root, Model::kNoParent);
    if (withHeader) {
        // Done before the program runs, since the header comes before anything the program appends
        // to the root.
        if (initialized) {
            AddHeaderModel(model, info, product, productValues, reference, referenceValues, uniqueID);
        } else if (ChildCount(root) > 0) {
            // A header that failed part-way stays as far as it got.
            QELIDOMNodeList_var children;
            root->getChildNodes(children);
            QELIDOMNode_var first;
            // Nothing but the header can be in the root yet, so its first child is the header.
            children->item(0, first);
            // This one does get its DOM reference, so later steps may add to it. What they add is
            // recorded but not compared, because opaque stops the comparison at the header's name.
            model[model.Add("Header", QELIDOMElement_var(first), 0)].opaque = true;
        }
    } else {
        // The root exists, so its name was accepted, and without a header nothing else is left
        // that could fail.
        Require(initialized, "a root without header is always made when the name is accepted");
    }

    Program program(in, writer, model, rootName);
    WriterPrimitives direct(writer);
    program.Run(direct, kMaxSteps, true);

    Require(writer.Save(file.Path().c_str()).IsSuccess(), "an initialized writer saves");
    const std::string saved = file.Read();
    // Saving must not alter the document, and the second save must replace the first file, not add
    // to it.
    Require(writer.Save(file.Path().c_str()).IsSuccess() && file.Read() == saved,
            "saving twice writes the same bytes");

    HXMXmlDocReader reader;
    Require(reader.Initialize(file.Path().c_str()).IsSuccess(), "a saved document reads back");

    // The saved bytes are parsed a second time without the reader, because Restore may hand over a
    // child that shares the root's name, while the comparison has to start at the real root.
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    QELIDOMDocument_var document;
    Require(builder->parseMemory(saved.data(), saved.size(), document) >= 0 && document != nullptr,
            "the saved bytes parse");
    QELIDOMElement_var readRoot;
    document->getDocumentElement(readRoot);
    Require(readRoot != nullptr, "the saved document has its root");

    ComparingRestorator restorator(model, rootName);
    restorator.Compare(0, readRoot);
    // Checks only that an element is handed over, not that it is the root, for a child of the same
    // name is a correct answer too.
    Require(reader.Restore(restorator).IsSuccess() && restorator.Handed() != nullptr,
            "the root's tag is found in the saved document");
    return 0;
}
