// getenv and localtime are what the test means; MSVC would flag them.
#if defined(_MSC_VER) && !defined(_CRT_SECURE_NO_WARNINGS)
#  define _CRT_SECURE_NO_WARNINGS
#endif

#include "HXMXmlDocumentInfo.h"

#include "HXMStringUtilities.h"
#include "KOVAQ7System.h"
#include "QELTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets (or, with null, removes) an environment variable for one test and
// puts its earlier state back afterwards.
class ScopedEnvironment {
public:
    // The old value is copied into _before before Set runs, because getenv returns a pointer into
    // the environment that a later change may invalidate.
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        const char* before = std::getenv(name);
        _hadValue = before != nullptr;
        if (_hadValue) _before = before;
        Set(value);
    }
    ~ScopedEnvironment() { Set(_hadValue ? _before.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const char* value) {
#ifdef _WIN32
        // Through the wide API, as the library reads it, so that non-ASCII
        // values survive; an empty value removes the variable.
        const KOVAString wideName =
            HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(_name.c_str()));
        const KOVAString wideValue =
            HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(value));
        _wputenv_s(reinterpret_cast<const wchar_t*>(wideName.c_str()),
                   reinterpret_cast<const wchar_t*>(wideValue.c_str()));
#else
        // The last argument of setenv makes it replace a value already present; with 0 an existing
        // variable would keep its old text.
        if (value != nullptr) {
            setenv(_name.c_str(), value, 1);
        } else {
            unsetenv(_name.c_str());
        }
#endif
    }

    std::string _name;
    std::string _before;
    // Tells a variable that was absent from one that was set to an empty text; _before is empty in
    // both cases.
    bool _hadValue = false;
};

// Holds the static system type at one value for a scope. The old type is read in the initializer
// list, before the constructor body sets the new one, and the destructor puts it back, so nested
// objects unwind correctly when destroyed in reverse order.
class ScopedSystemType {
public:
    explicit ScopedSystemType(int type) : _before(KOVAQ7System::GetSystemType()) {
        KOVAQ7System::SetSystemType(type);
    }
    ~ScopedSystemType() { KOVAQ7System::SetSystemType(_before); }
    ScopedSystemType(const ScopedSystemType&) = delete;
    ScopedSystemType& operator=(const ScopedSystemType&) = delete;

private:
    int _before;
};

TEST(HXMXmlDocumentInfo, ConstructionAndIndependentCopies) {
    const HXMXmlDocumentInfo empty;
    EXPECT_TRUE(empty.GetGeneratorName().IsEmpty());
    EXPECT_TRUE(empty.GetGeneratorVersionString().IsEmpty());
    EXPECT_TRUE(empty.GetGeneratorVersionTagName().IsEmpty());
    EXPECT_EQ(empty.GetXMLDocumentVersion().GetVersionID(), HXMXmlVersion::HXMXmlVersion_10_0_0);

    HXMXmlDocumentInfo filled(QELUnicodeString("a"), QELUnicodeString("b"), QELUnicodeString("c"),
                              HXMXmlVersion::HXMXmlVersion_Current);
    EXPECT_EQ(filled.GetGeneratorName().Str(), "a");
    EXPECT_EQ(filled.GetGeneratorVersionString().Str(), "b");
    EXPECT_EQ(filled.GetGeneratorVersionTagName().Str(), "c");
    EXPECT_EQ(filled.GetXMLDocumentVersion().GetVersionID(), HXMXmlVersion::HXMXmlVersion_10_0_0);

    HXMXmlDocumentInfo copy(filled);
    HXMXmlDocumentInfo assigned;
    assigned = filled;
    HXMXmlDocumentInfo& self = assigned;
    // Source and target are one object here; the "c" read from it below shows that its text
    // survives self-assignment.
    assigned = self;
    // Overwriting the source after both copies were taken shows that they share no state with it.
    filled = empty;
    EXPECT_EQ(copy.GetGeneratorName().Str(), "a");
    EXPECT_EQ(assigned.GetGeneratorVersionTagName().Str(), "c");
    EXPECT_TRUE(filled.GetGeneratorName().IsEmpty());
}

TEST(HXMXmlDocumentInfo, FactoriesPrefixTheHostModeler) {
    // Types 1, 2 and 3 each have a prefix, which ends in a blank; 0, 4 and -1 have none. With type
    // 1 the two factories must give "TELM Exporter" and "TELM Multi-Process Conversion".
    const struct {
        int systemType;
        const char* prefix;
    } cases[] = {{2, "HXM "}, {1, "TELM "}, {3, "Ferromold "}, {0, ""}, {4, ""}, {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemType);
        ScopedSystemType host(c.systemType);
        const HXMXmlDocumentInfo test =
            HXMXmlDocumentInfo::BuildXMLTestInfoFromString(QELUnicodeString("Exporter"));
        EXPECT_EQ(test.GetGeneratorName().Str(), std::string(c.prefix) + "Exporter");
        const HXMXmlDocumentInfo mproc = HXMXmlDocumentInfo::BuildXMLMProcInfoFromString();
        EXPECT_EQ(mproc.GetGeneratorName().Str(), std::string(c.prefix) + "Multi-Process Conversion");
        for (const HXMXmlDocumentInfo* info : {&test, &mproc}) {
            EXPECT_EQ(info->GetGeneratorVersionString().Str(), "2021 1.0.1");
            EXPECT_EQ(info->GetGeneratorVersionTagName().Str(), "BridgeonVersion");
            EXPECT_EQ(info->GetXMLDocumentVersion().GetVersionID(), HXMXmlVersion::HXMXmlVersion_10_0_0);
        }
    }
    // An empty name still gets the prefix, and its trailing blank is not trimmed.
    ScopedSystemType host(3);
    EXPECT_EQ(HXMXmlDocumentInfo::BuildXMLTestInfoFromString(QELUnicodeString("")).GetGeneratorName().Str(),
              "Ferromold ");
}

// tm counts years from 1900 and months from 0, so 2021, 3, 5 becomes 121, 2, 5. Noon keeps the
// date clear of clock changes around midnight, and tm_isdst = -1 lets mktime work out whether
// daylight saving applies.
std::time_t LocalNoon(int year, int month, int day) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

TEST(HXMXmlDocumentInfo, DateIsTodaysLocalDateAsYearMonthDay) {
    EXPECT_EQ(QELTime(LocalNoon(2021, 3, 5)).ConvertToString("%Y-%m-%d", 0).Str(), "2021-03-05");

    // Read the clock on both sides of the call so that a midnight between
    // them cannot fail the test.
    const auto localDate = [] {
        const std::time_t now = std::time(nullptr);
        char text[16] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
        return std::string(text);
    };
    const std::string before = localDate();
    // The old text must be gone afterwards: GetDate replaces its argument and does not append to
    // it.
    QELUnicodeString date("stale");
    EXPECT_EQ(HXMXmlDocumentInfo::GetDate(date).GetCode(), KOVA_S_OK);
    const std::string after = localDate();
    EXPECT_TRUE(date.Str() == before || date.Str() == after) << date.Str();
    EXPECT_EQ(date.GetLengthInChar(), 10);
}

// The zone of the C runtime, set through TZ for one test and put back after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // TZ has to be changed before Apply, since tzset takes the zone from the environment at
        // the moment it is called.
        _zone.emplace("TZ", zone);
        Apply();
    }
    ~ScopedTimeZone() {
        // The reset must come before Apply. Left to the member's own destruction, TZ would be
        // restored only after this body, and the runtime would keep the test's zone.
        _zone.reset();
        Apply();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    static void Apply() {
#ifdef _WIN32
        _tzset();
#else
        tzset();
#endif
    }
    // Optional so that the destructor can end the environment change at a chosen point, before it
    // calls Apply.
    std::optional<ScopedEnvironment> _zone;
};

// Minutes from universal to local time at `when` under the zone in force.
int LocalOffsetMinutes(std::time_t when) {
    std::tm local{};
    std::tm universal{};
#ifdef _WIN32
    localtime_s(&local, &when);
    gmtime_s(&universal, &when);
#else
    localtime_r(&when, &local);
    gmtime_r(&when, &universal);
#endif
    int days = local.tm_yday - universal.tm_yday;
    // Across New Year the day of the year jumps back to 0, so the years decide instead. At +14
    // hours, 31 December 20:00 universal is 1 January 10:00 local: days is 1, and (24 + 10 - 20) *
    // 60 gives 840.
    if (local.tm_year != universal.tm_year) days = local.tm_year > universal.tm_year ? 1 : -1;
    return (days * 24 + local.tm_hour - universal.tm_hour) * 60 + local.tm_min - universal.tm_min;
}

// The date at `when`, in the zone in force or in UTC, written in the same form as GetDate's so
// that the texts can be compared directly.
std::string DateAt(std::time_t when, bool local) {
    std::tm parts{};
#ifdef _WIN32
    local ? localtime_s(&parts, &when) : gmtime_s(&parts, &when);
#else
    local ? localtime_r(&when, &parts) : gmtime_r(&when, &parts);
#endif
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// The tests run in UTC, where the local date is the universal one: the date
// must also be the local one in zones far to either side, where it is
// another day for most of the day (at any moment in one of the two).
TEST(HXMXmlDocumentInfo, DateIsTheLocalOneFarFromUtc) {
    struct Zone {
        int offsetMinutes;
        // The zone's name, then the same offset written out, for a system
        // without the zone database (the Windows runtime reads only that).
        std::vector<const char*> names;
    };
    // In a written-out TZ value the number is what is added to local time to reach UTC, so its
    // sign is reversed: "<+14>-14" lies 14 hours ahead of UTC and "SST11" 11 hours behind.
    const Zone zones[] = {
        {14 * 60, {"Pacific/Kiritimati", "<+14>-14", "KIR-14"}},
        {-11 * 60, {"Pacific/Pago_Pago", "SST11"}},
    };
    bool anotherDay = false;
    for (const Zone& zone : zones) {
        for (const char* name : zone.names) {
            SCOPED_TRACE(name);
            const ScopedTimeZone scoped(name);
            const std::time_t now = std::time(nullptr);
            // A name the runtime does not know yields some other offset, often that of UTC; the
            // next spelling is then tried.
            if (LocalOffsetMinutes(now) != zone.offsetMinutes) continue;
            const std::string before = DateAt(now, true);
            QELUnicodeString date;
            EXPECT_EQ(HXMXmlDocumentInfo::GetDate(date).GetCode(), KOVA_S_OK);
            const std::time_t later = std::time(nullptr);
            const std::string after = DateAt(later, true);
            EXPECT_TRUE(date.Str() == before || date.Str() == after) << date.Str() << " at " << before;
            // Counts only if local and UTC dates differ on both sides of the call, as only then
            // would a UTC date have been caught. At 12:00 UTC the +14 zone is already at 02:00 of
            // the next day; at 05:00 UTC the -11 zone is still at 18:00 of the day before.
            anotherDay = anotherDay || (before != DateAt(now, false) && after != DateAt(later, false));
            // One spelling that took effect is enough for a zone.
            break;
        }
    }
    if (!anotherDay)
        GTEST_SKIP() << "no zone far from UTC could be set through TZ (Pacific/Kiritimati, Pacific/Pago_Pago "
                        "or their offsets written out) whose date differs from UTC's now";
}

TEST(HXMXmlDocumentInfo, UserNameComesFromTheEnvironment) {
    {
        // A missing variable is no error: the call succeeds and empties the text it was given.
        ScopedEnvironment unset("USERNAME", nullptr);
        QELUnicodeString name("stale");
        EXPECT_EQ(HXMXmlDocumentInfo::GetUserNameW(name).GetCode(), KOVA_S_OK);
        EXPECT_TRUE(name.IsEmpty());
    }
    {
        // The literal is split because a hex escape takes in every hex digit that follows;
        // unsplit, the "de" of "deg" would become part of \x98. The UTF-8 bytes must come back
        // unchanged.
        ScopedEnvironment set("USERNAME", "J\xC3\xBCrgen \xC3\x98"
                                          "deg\xC3\xA5rd");
        QELUnicodeString name;
        EXPECT_EQ(HXMXmlDocumentInfo::GetUserNameW(name).GetCode(), KOVA_S_OK);
        EXPECT_EQ(name.Str(), "J\xC3\xBCrgen \xC3\x98"
                              "deg\xC3\xA5rd");
    }
}

}  // namespace
