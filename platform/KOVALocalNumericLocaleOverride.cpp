#include "KOVALocalNumericLocaleOverride.h"

#include "NumericOverride.h"

#include <clocale>

#ifdef _WIN32
#  include <cstring>
#  include <locale.h>
#else
#  include <locale.h>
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
// would race with every other thread.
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

// The classic locale in every category, made from its fixed name once per
// thread and kept until the thread ends. A thread that runs under the
// process-wide locale gets this one: copying or even naming the global
// locale races with another thread's setlocale (glibc frees the name and
// its data under the reader), so nothing of it is read.
struct ClassicLocale {
    locale_t locale = locale_t{};

    ClassicLocale() = default;
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;
    ~ClassicLocale() {
        if (locale != locale_t{}) freelocale(locale);
    }
};
thread_local ClassicLocale t_classic;

locale_t ThreadClassic() noexcept {
    if (t_classic.locale == locale_t{}) t_classic.locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return t_classic.locale;
}

// A copy of the thread's own locale with only the numeric category made
// classic; zero when that cannot be made. The thread's locale is its own,
// so no other thread changes it meanwhile.
locale_t NewClassicNumeric(locale_t current) noexcept {
    const locale_t base = duplocale(current);
    if (base == locale_t{}) return base;
    const locale_t ours = newlocale(LC_NUMERIC_MASK, "C", base);
    if (ours == locale_t{}) freelocale(base);  // newlocale leaves its base alone on failure
    return ours;
}
}  // namespace

// setlocale is process-wide and would race with every other thread; the
// thread's own locale is changed with uselocale instead.
KOVALocalNumericLocaleOverride::KOVALocalNumericLocaleOverride() noexcept {
    const locale_t current = uselocale(locale_t{});
    if (t_outermost != nullptr && current == t_outermost) return;
    const locale_t ours = current == LC_GLOBAL_LOCALE ? ThreadClassic() : NewClassicNumeric(current);
    if (ours == locale_t{}) return;
    _previous = uselocale(ours);
    _installed = ours;
    if (t_outermost == nullptr) t_outermost = ours;
}

KOVALocalNumericLocaleOverride::~KOVALocalNumericLocaleOverride() {
    if (_installed == nullptr) return;
    const auto ours = static_cast<locale_t>(_installed);
    uselocale(static_cast<locale_t>(_previous));
    if (t_outermost == ours) t_outermost = nullptr;
    if (ours != t_classic.locale) freelocale(ours);
}

#endif
