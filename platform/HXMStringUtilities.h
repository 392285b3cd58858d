// Conversions between the platform string (UTF-8) and the base library's
// wide string (UTF-16). Invalid sequences become U+FFFD; nothing fails.
#pragma once

#include "KOVAPlatformExport.h"
#include "KOVAString.h"
#include "QELUnicodeString.h"

class KOVA_PLATFORM_API HXMStringUtilities {
public:
    static KOVAString QELUnicodeStringToKOVAString(const QELUnicodeString& text);
    static QELUnicodeString KOVAStringToQELUnicodeString(const KOVAString& text);
};
