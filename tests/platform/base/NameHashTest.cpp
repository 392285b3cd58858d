// The keyed hash of the name tables: names computed to collide under one
// key pile up in one slot of every table, and under another key they cost
// what any names cost. What a parse gives is the same under every key.
#include "NameHash.h"
#include "DomFixture.h"
#include "DomNodes.h"
#include "DomStorage.h"
#include "XmlDtd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using qel_detail::HashKey;

constexpr HashKey kKeyA{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
constexpr HashKey kKeyB{0x5851F42D4C957F2DULL, 0x14057B7EF767814FULL};

// Tables made while one lives hash with `key`.
class FixedKey {
public:
    explicit FixedKey(const HashKey& key) { qel_detail::UseFixedHashKey(&key); }
    ~FixedKey() { qel_detail::UseFixedHashKey(nullptr); }
    FixedKey(const FixedKey&) = delete;
    FixedKey& operator=(const FixedKey&) = delete;
};

// Names of one length, as a generator numbers its parts.
std::string Candidate(std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%08zu", i);
    return name;
}

std::vector<std::string> PlainNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(Candidate(i));
    return names;
}

// The first `count` candidates that `slot` sends where it sends the first
// one: what anyone who knows the key can compute, by trying about as many
// candidates per name as the table has slots.
std::vector<std::string> CollidingNames(std::size_t count,
                                        const std::function<std::uint64_t(const std::string&)>& slot) {
    std::vector<std::string> names;
    const std::uint64_t target = slot(Candidate(0));
    for (std::size_t i = 0; names.size() < count; ++i) {
        std::string name = Candidate(i);
        if (slot(name) == target) names.push_back(std::move(name));
    }
    return names;
}

TEST(SipHash, GivesThePublishedValuesOfItsTwoFourForm) {
    // The key 00 01 ... 0f, read as little-endian words.
    const HashKey key{0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL};
    std::string fifteen;
    for (char c = 0; c < 15; ++c) fifteen.push_back(c);
    EXPECT_EQ((qel_detail::SipHash<2, 4>(fifteen, key)), 0xA129CA6149BE45E5ULL);
    EXPECT_EQ((qel_detail::SipHash<2, 4>({}, key)), 0x726FDB47DD0E0E31ULL);
}

TEST(NameHashKey, IsDrawnOnceAndAFixedOneHoldsOnlyWhileSet) {
    const HashKey process = qel_detail::CurrentHashKey();
    EXPECT_TRUE(process.k0 != 0 || process.k1 != 0);
    {
        FixedKey fixed(kKeyA);
        EXPECT_EQ(qel_detail::CurrentHashKey().k0, kKeyA.k0);
        EXPECT_EQ(qel_detail::CurrentHashKey().k1, kKeyA.k1);
    }
    EXPECT_EQ(qel_detail::CurrentHashKey().k0, process.k0);
    EXPECT_EQ(qel_detail::CurrentHashKey().k1, process.k1);
    EXPECT_NE(qel_detail::HashName("Part", kKeyA), qel_detail::HashName("Part", kKeyB));
}

// The steps that finding each entry of a standard container passes over in
// its bucket, summed.
std::uint64_t ChainSteps(const std::unordered_map<std::string, int, qel_detail::NameHasher>& map) {
    std::uint64_t steps = 0;
    for (std::size_t b = 0; b < map.bucket_count(); ++b) {
        const std::uint64_t n = map.bucket_size(b);
        steps += n * (n - (n > 0 ? 1 : 0)) / 2;
    }
    return steps;
}

TEST(NameHashFlood, NamesThatCollideUnderOneKeyCostWhatAnyNamesCostUnderAnother) {
    constexpr std::size_t kNames = 1000;
    // A table of kNames entries has 2048 slots: colliding in the low 11
    // bits, the names collide at every size it grows through.
    constexpr std::uint64_t kSlotMask = 2047;
    // The buckets of a standard container of as many names, whatever
    // number its library picks.
    std::unordered_map<std::string, int, qel_detail::NameHasher> sized;
    for (const std::string& name : PlainNames(kNames)) sized.emplace(name, 0);
    const std::size_t buckets = sized.bucket_count();

    struct Case {
        const char* table;
        std::function<std::uint64_t(const std::string&)> slotUnderA;
        std::function<std::uint64_t(const std::vector<std::string>&)> probeSteps;
    };
    const Case cases[] = {
        {"atom table", [](const std::string& name) { return qel_detail::HashName(name, kKeyA) & kSlotMask; },
         [](const std::vector<std::string>& names) {
             qel_detail::Arena arena(nullptr);
             qel_detail::AtomTable table(arena);
             for (const std::string& name : names) EXPECT_NE(table.Intern(name), nullptr);
             return table.ProbeSteps();
         }},
        {"attribute set of a start tag",
         [](const std::string& name) { return qel_detail::HashName(name, kKeyA) & kSlotMask; },
         [](const std::vector<std::string>& names) {
             qel_detail::xml::AttributeSet set;
             for (const std::string& name : names) EXPECT_TRUE(set.Insert(name));
             return set.ProbeSteps();
         }},
        {"entities and attribute lists",
         [buckets](const std::string& name) { return qel_detail::HashName(name, kKeyA) % buckets; },
         [](const std::vector<std::string>& names) {
             std::unordered_map<std::string, int, qel_detail::NameHasher> map;
             for (const std::string& name : names) map.emplace(name, 0);
             return ChainSteps(map);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::vector<std::string> colliding = CollidingNames(kNames, c.slotUnderA);
        std::uint64_t flooded = 0, plain = 0, otherKey = 0;
        {
            FixedKey fixed(kKeyA);
            flooded = c.probeSteps(colliding);
            plain = c.probeSteps(PlainNames(kNames));
        }
        {
            FixedKey fixed(kKeyB);
            otherKey = c.probeSteps(colliding);
        }
        const std::uint64_t processKey = c.probeSteps(colliding);
        // Each name passes over all those before it: about n * n / 2.
        EXPECT_GT(flooded, kNames * kNames / 4);
        // About n / 2 at the loads the tables keep.
        EXPECT_LT(plain, 4 * kNames);
        EXPECT_LT(otherKey, 4 * kNames);
        EXPECT_LT(processKey, 4 * kNames);
    }
}

using WideAttributeFlood = DomFixture;

// The wide element's index finds attributes by their name's address, which
// a document's content places: addresses that collide under the key pile up
// as names do.
TEST_F(WideAttributeFlood, AddressesThatCollideUnderOneKeyAreSpreadUnderAnother) {
    constexpr std::size_t kAttributes = 200;  // 512 slots: the low 9 bits
    constexpr std::uint64_t kSlotMask = 511;
    constexpr std::size_t kCandidates = 160'000;
    // Under `key`: the candidates interned in order, then as attributes of
    // the document element those at `chosen` (or, when empty, those whose
    // address collides, which `chosen` then lists); the index's steps.
    auto probeSteps = [&](const HashKey& key, std::vector<std::size_t>& chosen) {
        FixedKey fixed(key);
        QELIDOMDocument_var document = NewDocument();
        QELIDOMElement_var root = Root(document);
        qel_detail::DomDocument* dom = qel_detail::DomDocument::From(root.Get());
        std::vector<const qel_detail::Atom*> atoms;
        for (std::size_t i = 0; i < kCandidates; ++i) atoms.push_back(dom->Intern(Candidate(i)));
        if (chosen.empty()) {
            const std::uint64_t target = qel_detail::HashAddress(atoms[0], key) & kSlotMask;
            for (std::size_t i = 0; i < kCandidates && chosen.size() < kAttributes; ++i) {
                if ((qel_detail::HashAddress(atoms[i], key) & kSlotMask) == target) chosen.push_back(i);
            }
        }
        EXPECT_EQ(chosen.size(), kAttributes);
        for (std::size_t i : chosen) {
            QELIDOMAttr_var attribute;
            EXPECT_EQ(document->createAttribute(QELUnicodeString(Candidate(i)), attribute), QEL_OK);
            EXPECT_EQ(root->setAttributeNode(attribute), QEL_OK);
        }
        std::string_view value;
        EXPECT_TRUE(root->getAttribute(Candidate(chosen.back()).c_str(), value));  // indexes them
        return dom->WideIndexProbeSteps(*qel_detail::AsElement(root.Get()));
    };
    std::vector<std::size_t> colliding;
    const std::uint64_t flooded = probeSteps(kKeyA, colliding);
    const std::uint64_t otherKey = probeSteps(kKeyB, colliding);
    EXPECT_GT(flooded, kAttributes * kAttributes / 4);
    EXPECT_LT(otherKey, 4 * kAttributes);
}

using HashKeyInvisible = DomFixture;

// Tables differ from key to key; nothing read from a document does.
TEST_F(HashKeyInvisible, ParsesGiveTheSameTreeMessagesAndSavedBytesUnderEveryKey) {
    std::string xml = "<!DOCTYPE root [<!ENTITY e 'entity text'><!ENTITY f '&e; and more'>"
                      "<!ATTLIST item kind CDATA 'plain' rank NMTOKEN ' 1 '>"
                      "<!ATTLIST root z CDATA 'last'>]>\n<root";
    for (int i = 0; i < 60; ++i) xml += " a" + std::to_string(i * 37 % 101) + "='&f;'";
    xml += ">";
    for (int i = 0; i < 200; ++i)
        xml += "<item n='" + std::to_string(i) + "'/><t" + std::to_string(i) + ">&e;</t" + std::to_string(i) +
               ">";
    xml += "</root>";
    // Declared attributes: the parser's own set checks the repeat.
    const std::string repeated = "<!DOCTYPE root [<!ATTLIST root z CDATA 'last'>]><root b='1' c='2' d='3' "
                                 "e='4' f='5' g='6' h='7' i='8' j='9' k='10' c='again'/>";
    std::vector<std::string> saved, messages;
    for (const HashKey& key : {kKeyA, kKeyB}) {
        FixedKey fixed(key);
        saved.push_back(SaveToString(Parse(xml)));
        QELIDOMDocument_var document;
        EXPECT_LT(_builder->parseMemory(repeated.data(), repeated.size(), document), 0);
        messages.emplace_back(_builder->GetLastErrorMessage().ConvertToChar());
    }
    saved.push_back(SaveToString(Parse(xml)));
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_EQ(saved[0], saved[2]);
    EXPECT_NE(saved[0].find("a0=\"entity text and more\""), std::string::npos);
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_NE(messages[0].find("attribute c appears twice"), std::string::npos) << messages[0];
}

}  // namespace
