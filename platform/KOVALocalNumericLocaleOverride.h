// While an override lives, the calling thread's number conversions use the
// classic "C" numeric locale ("." as decimal separator); its destruction
// restores the thread's previous locale. Overrides nest. The process-wide
// locale is never touched, so other threads are unaffected, and the host
// may change it with setlocale on another thread at any time.
// The other categories: on POSIX a thread with a locale of its own
// (uselocale) keeps them all; a thread under the process-wide locale runs
// in the classic "C" locale in every category while the override lives,
// because the process-wide locale cannot be read safely while another thread
// may change it. On Windows only the numeric category changes. Code that
// needs a character type of its own under an override (mbstowcs of
// non-ASCII text, month names from strftime) gives its thread a locale of
// its own first, with uselocale; the override then keeps it but for the
// numeric category.
// Create and destroy an override on the same thread. On a C runtime without
// per-thread locales (msvcrt.dll) only QELUnicodeString's number conversions
// follow the override; the runtime's own functions keep the process locale.
#pragma once

#include "KOVAPlatformExport.h"

#ifdef _WIN32
#  include <string>
#endif

class KOVA_PLATFORM_API KOVALocalNumericLocaleOverride {
public:
    KOVALocalNumericLocaleOverride() noexcept;
    ~KOVALocalNumericLocaleOverride();
    KOVALocalNumericLocaleOverride(const KOVALocalNumericLocaleOverride&) = delete;
    KOVALocalNumericLocaleOverride& operator=(const KOVALocalNumericLocaleOverride&) = delete;

private:
    void* _previous = nullptr;   // the thread's locale before, when we replaced it
    void* _installed = nullptr;  // the locale we installed, null when nested
#ifdef _WIN32
    int _previousMode = 0;      // per-thread locale mode before
    std::string _previousName;  // the thread's LC_NUMERIC name before
#endif
};
