/*
 * Checks that a version object reports 10.0.0 through its identifier, its two texts and its three
 * numbers, whichever identifier it was built from, and that copying and self-assignment keep this.
 * The product's own version text, "2021 1.0.1", comes from static functions and is independent of
 * that format number.
 */
#include "HXMXmlVersion.h"

#include <gtest/gtest.h>

namespace {

// Whatever identifier it is built from, a version is the one format this
// product writes.
TEST(HXMXmlVersion, EveryConstructionSettlesOnTen) {
    // The last row casts 77 to the identifier type, so a number that matches none of the named
    // rows must also end up as 10.0.0.
    const struct {
        const char* name;
        HXMXmlVersion version;
    } cases[] = {
        {"default", HXMXmlVersion()},
        {"Unknown", HXMXmlVersion(HXMXmlVersion::HXMXmlVersion_Unknown)},
        {"Current", HXMXmlVersion(HXMXmlVersion::HXMXmlVersion_Current)},
        {"NotPublished", HXMXmlVersion(HXMXmlVersion::HXMXmlVersion_NotPublished)},
        {"10_0_0", HXMXmlVersion(HXMXmlVersion::HXMXmlVersion_10_0_0)},
        {"out of range", HXMXmlVersion(static_cast<HXMXmlVersion::HXMXmlVersionID>(77))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.version.GetVersionID(), HXMXmlVersion::HXMXmlVersion_10_0_0);
        EXPECT_EQ(c.version.GetVersionAsString().Str(), "10.0.0");
        EXPECT_EQ(c.version.GetVersionDisplayName().Str(), "10.0.0");
        // Starting from 99 proves that GetVersion writes all three outputs; starting from 0, an
        // unwritten minor or patch would pass unnoticed.
        unsigned int major = 99, minor = 99, patch = 99;
        EXPECT_EQ(c.version.GetVersion(major, minor, patch).GetCode(), KOVA_S_OK);
        EXPECT_EQ(major, 10u);
        EXPECT_EQ(minor, 0u);
        EXPECT_EQ(patch, 0u);
    }
}

TEST(HXMXmlVersion, CopiesAndSelfAssignmentKeepTheVersion) {
    HXMXmlVersion version(HXMXmlVersion::HXMXmlVersion_Current);
    // The copy is under test.
    HXMXmlVersion copy(version);  // NOLINT(performance-unnecessary-copy-initialization)
    HXMXmlVersion assigned;
    assigned = version;
    HXMXmlVersion& self = assigned;
    assigned = self;
    EXPECT_EQ(copy.GetVersionID(), HXMXmlVersion::HXMXmlVersion_10_0_0);
    EXPECT_EQ(assigned.GetVersionID(), HXMXmlVersion::HXMXmlVersion_10_0_0);
}

TEST(HXMXmlVersion, ProductVersionTexts) {
    EXPECT_EQ(HXMXmlVersion::GetCurrentProductVersionAsString().Str(), "2021 1.0.1");
    EXPECT_EQ(HXMXmlVersion::GetCurrentProductVersionDisplayString().Str(),
              "Ulmarc 3D Bridgeon Velaport 2021 1.0.1");
}

}  // namespace
