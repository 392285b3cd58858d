#include "DomChars.h"

#include "Utf8.h"
#include "XmlChars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text check one character at a time, as the definition reads.
bool IsXmlTextByCharacter(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const qel_detail::Utf8Step step =
            qel_detail::DecodeUtf8<qel_detail::Utf8Mode::kStrict>(p, static_cast<std::size_t>(end - p));
        if (step.length == 0 || !qel_detail::xml::IsXmlChar(step.codePoint)) return false;
        p += step.length;
    }
    return true;
}

// The check reads short texts and the tails of long ones as whole words
// that overlap: every length up to a few words, with a character that is
// not plain ASCII at every position, must give what the definition gives.
TEST(DomChars, TextCheckAgreesWithTheDefinitionAtEveryLengthAndPosition) {
    const std::string pieces[] = {
        "\x01",
        "\x1F",
        "\t",
        "\n",
        "\r",
        "\x7F",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xC3",
        "\x80",
        "\xED\xA0\x80",
        "\xEF\xBF\xBE",
        "\xEF\xBF\xBF",
        "\xF0\x9F\x98\x80",
        "\xF4\x90\x80\x80",
    };
    for (std::size_t length = 0; length <= 26; ++length) {
        const std::string plain(length, 'a');
        SCOPED_TRACE(length);
        EXPECT_TRUE(qel_detail::IsXmlText(plain));
        for (const std::string& piece : pieces) {
            for (std::size_t at = 0; at <= length; ++at) {
                const std::string text = plain.substr(0, at) + piece + plain.substr(at);
                SCOPED_TRACE(testing::PrintToString(text));
                EXPECT_EQ(qel_detail::IsXmlText(text), IsXmlTextByCharacter(text));
            }
        }
    }
}

}  // namespace
