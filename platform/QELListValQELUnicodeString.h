// An ordered list of strings, as the DOM service takes its options.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELUnicodeString.h"

#include <vector>

class KOVA_PLATFORM_API QELListValQELUnicodeString {
public:
    void Append(const QELUnicodeString& text) { _items.push_back(text); }
    [[nodiscard]] int Size() const noexcept { return static_cast<int>(_items.size()); }
    // Precondition: 0 <= index < Size().
    [[nodiscard]] const QELUnicodeString& operator[](int index) const {
        return _items[static_cast<std::size_t>(index)];
    }

private:
    std::vector<QELUnicodeString> _items;
};
