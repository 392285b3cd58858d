#include "KOVALocalNumericLocaleOverride.h"

#include <clocale>

#ifdef _WIN32
#  include <cstring>
#  include <locale.h>
#else
#  include <locale.h>

#  include <string>
#endif

#ifdef _WIN32

namespace {
// True while an override that changed this thread's C runtime locale lives.
thread_local bool t_overrideActive = false;
// Overrides living on this thread that could not change its locale.
thread_local int t_emulatedDepth = 0;
}  // namespace

namespace qel_detail {
// A C runtime without per-thread locales (msvcrt.dll as MinGW-w64 links it)
// refuses _ENABLE_PER_THREAD_LOCALE, and changing its process-wide locale
// would race with every other thread. Under such an override the platform
// string's number conversions swap the decimal separator themselves.
bool NumericOverrideIsEmulated() noexcept {
    return t_emulatedDepth > 0;
}
}  // namespace qel_detail

KOVALocalNumericLocaleOverride::KOVALocalNumericLocaleOverride() noexcept {
    if (t_emulatedDepth > 0) return;  // nested: the outer one stays in force
    // With per-thread locales on, setlocale changes this thread only.
    const int mode = _configthreadlocale(0);
    if (t_overrideActive && mode == _ENABLE_PER_THREAD_LOCALE) {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        if (current != nullptr && std::strcmp(current, "C") == 0) return;  // nested: already in force
    }
    _previousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (_previousMode == -1) {
        ++t_emulatedDepth;
        _installed = this;
        return;
    }
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    _previousName = name != nullptr ? name : "C";
    if (std::setlocale(LC_NUMERIC, "C") == nullptr) {
        _configthreadlocale(_previousMode);
        return;
    }
    _previous = t_overrideActive ? this : nullptr;  // remembers whether we were the outermost
    _installed = this;
    t_overrideActive = true;
}

KOVALocalNumericLocaleOverride::~KOVALocalNumericLocaleOverride() {
    if (_installed == nullptr) return;
    if (_previousMode == -1) {
        --t_emulatedDepth;
        return;
    }
    std::setlocale(LC_NUMERIC, _previousName.c_str());
    _configthreadlocale(_previousMode);
    if (_previous == nullptr) t_overrideActive = false;
}

#else  // POSIX

namespace {
// The locale that the outermost live override installed on this thread. A
// nested override finds it in force and has nothing to do, which keeps the
// per-conversion overrides of the readers cheap.
thread_local locale_t t_outermost = nullptr;

// Most threads never pick a locale of their own and so run under the global
// one. Copying that per override costs far more than the conversion it
// guards, so the last copy stays with the thread, kept for as long as the
// global locale keeps the names it was made from (a locale's name fixes its
// contents). Overrides using it never free it; a copy still in use is never
// replaced.
struct GlobalCopy {
    locale_t locale = static_cast<locale_t>(0);
    std::string globalName;
    int users = 0;

    GlobalCopy() = default;
    GlobalCopy(const GlobalCopy&) = delete;
    GlobalCopy& operator=(const GlobalCopy&) = delete;
    ~GlobalCopy() {
        if (locale != static_cast<locale_t>(0)) freelocale(locale);
    }
};
thread_local GlobalCopy t_globalCopy;

// The thread's locale (the global one when it has none of its own) with
// only the numeric category replaced; zero when that cannot be made.
locale_t NewClassicNumeric(locale_t current) noexcept {
    const locale_t base = duplocale(current);
    if (base == static_cast<locale_t>(0)) return base;
    const locale_t ours = newlocale(LC_NUMERIC_MASK, "C", base);
    if (ours == static_cast<locale_t>(0)) freelocale(base);  // newlocale leaves its base alone on failure
    return ours;
}

// The kept copy of the global locale, refreshed when the global locale has
// changed and nothing uses the old copy; zero when it cannot serve.
locale_t SharedGlobalCopy() noexcept {
    const char* name = std::setlocale(LC_ALL, nullptr);
    if (name == nullptr) return static_cast<locale_t>(0);
    GlobalCopy& copy = t_globalCopy;
    if (copy.locale != static_cast<locale_t>(0) && copy.globalName == name) return copy.locale;
    if (copy.users != 0) return static_cast<locale_t>(0);
    try {
        copy.globalName = name;
    } catch (...) {
        return static_cast<locale_t>(0);
    }
    const locale_t fresh = NewClassicNumeric(LC_GLOBAL_LOCALE);
    if (fresh == static_cast<locale_t>(0)) {
        copy.globalName.clear();
        return fresh;
    }
    if (copy.locale != static_cast<locale_t>(0)) freelocale(copy.locale);
    copy.locale = fresh;
    return fresh;
}
}  // namespace

// setlocale is process-wide and would race with every other thread; the
// thread's own locale is changed with uselocale instead.
KOVALocalNumericLocaleOverride::KOVALocalNumericLocaleOverride() noexcept {
    const locale_t current = uselocale(static_cast<locale_t>(0));
    if (t_outermost != nullptr && current == t_outermost) return;
    locale_t ours = static_cast<locale_t>(0);
    if (current == LC_GLOBAL_LOCALE) {
        ours = SharedGlobalCopy();
        if (ours != static_cast<locale_t>(0)) ++t_globalCopy.users;
    }
    if (ours == static_cast<locale_t>(0)) ours = NewClassicNumeric(current);
    if (ours == static_cast<locale_t>(0)) return;
    _previous = uselocale(ours);
    _installed = ours;
    if (t_outermost == nullptr) t_outermost = ours;
}

KOVALocalNumericLocaleOverride::~KOVALocalNumericLocaleOverride() {
    if (_installed == nullptr) return;
    const auto ours = static_cast<locale_t>(_installed);
    uselocale(static_cast<locale_t>(_previous));
    if (t_outermost == ours) t_outermost = nullptr;
    if (ours == t_globalCopy.locale) {
        --t_globalCopy.users;
    } else {
        freelocale(ours);
    }
}

#endif
