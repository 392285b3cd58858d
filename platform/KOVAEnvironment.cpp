#include "KOVAEnvironment.h"

#include "HXMStringUtilities.h"

#ifdef _WIN32
#  include "WindowsApi.h"
#  include <string>
#else
#  include <cstdlib>
#endif

KOVAResult KOVAEnvironment::GetVariable(const char* name, KOVAString& value) {
    value = KOVAString();
    if (name == nullptr || name[0] == '\0') return KOVA_E_FAIL;
#ifdef _WIN32
    // The wide API reads the process environment block itself, so values set
    // by the host in any code page arrive intact.
    const KOVAString wideName = HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(name));
    const auto* wname = reinterpret_cast<const wchar_t*>(wideName.c_str());
    std::u16string buffer(64, u'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wname, reinterpret_cast<wchar_t*>(&buffer[0]),
                                                static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return KOVA_E_FAIL;
            return KOVA_S_OK;  // set, but empty
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            value = KOVAString(std::move(buffer));
            return KOVA_S_OK;
        }
        buffer.assign(n, u'\0');  // n counts the terminating zero here
    }
#else
    // getenv races with a concurrent setenv/putenv in the same process; the
    // library never changes the environment, so that is the host's concern.
    const char* text = std::getenv(name);
    if (text == nullptr) return KOVA_E_FAIL;
    value = HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(text));
    return KOVA_S_OK;
#endif
}
