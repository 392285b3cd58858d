// The base library's wide string: UTF-16 text.
#pragma once

#include "KOVAPlatformExport.h"

#include <string>

class KOVA_PLATFORM_API KOVAString {
public:
    KOVAString() = default;
    KOVAString(const char16_t* utf16) : _text(utf16 ? utf16 : u"") {}  // null gives the empty string
    explicit KOVAString(std::u16string utf16) noexcept : _text(std::move(utf16)) {}

    // UTF-16 units needed by convertToUTF16, the terminating zero included.
    [[nodiscard]] int getConvertToUTF16Size() const noexcept { return static_cast<int>(_text.size()) + 1; }
    // Copies at most size - 1 units and a terminating zero; gives non-zero
    // when everything fitted, 0 when `buffer` is null, `size` < 1 or the text
    // was cut.
    int convertToUTF16(char16_t* buffer, int size) const noexcept;

    [[nodiscard]] const char16_t* c_str() const noexcept { return _text.c_str(); }
    [[nodiscard]] const std::u16string& Str() const noexcept { return _text; }
    [[nodiscard]] bool IsEmpty() const noexcept { return _text.empty(); }

    friend bool operator==(const KOVAString& a, const KOVAString& b) noexcept { return a._text == b._text; }
    friend bool operator!=(const KOVAString& a, const KOVAString& b) noexcept { return a._text != b._text; }

private:
    std::u16string _text;
};
