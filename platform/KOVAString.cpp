#include "KOVAString.h"

#include <algorithm>
#include <cstring>

int KOVAString::convertToUTF16(char16_t* buffer, int size) const noexcept {
    if (buffer == nullptr || size < 1) return 0;
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t count = std::min(room, _text.size());
    const bool fits = count == _text.size();
    // Cutting between the halves of a pair would leave a lone surrogate.
    if (!fits && count > 0 && _text[count - 1] >= 0xD800 && _text[count - 1] <= 0xDBFF) --count;
    std::memcpy(buffer, _text.data(), count * sizeof(char16_t));
    buffer[count] = u'\0';
    return fits ? 1 : 0;
}
