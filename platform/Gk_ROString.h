// The base library's narrow, read-only string (UTF-8 text in this library).
#pragma once

#include "KOVAPlatformExport.h"

#include <string>

class KOVA_PLATFORM_API Gk_ROString {
public:
    Gk_ROString() = default;
    Gk_ROString(const char* text) : _text(text ? text : "") {}  // null gives the empty string

    [[nodiscard]] const char* c_str() const noexcept { return _text.c_str(); }
    [[nodiscard]] bool IsEmpty() const noexcept { return _text.empty(); }

    friend bool operator==(const Gk_ROString& a, const Gk_ROString& b) noexcept { return a._text == b._text; }
    friend bool operator!=(const Gk_ROString& a, const Gk_ROString& b) noexcept { return a._text != b._text; }

private:
    std::string _text;
};
