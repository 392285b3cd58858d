// The platform's one exception: raised when a null counted reference is
// dereferenced. The message names the interface.
#pragma once

#include "KOVAPlatformExport.h"

#include <stdexcept>

class KOVA_PLATFORM_API QELNullReferenceError : public std::logic_error {
public:
    explicit QELNullReferenceError(const char* interfaceName);
};
