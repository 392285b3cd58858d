// Error handler slot of the parse call. No implementation is offered: with
// the null handler nothing is printed, and the builder keeps the last error.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"

class KOVA_PLATFORM_API QELISAXErrorHandler : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELISAXErrorHandler"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::ErrorHandler; }

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELISAXErrorHandler() = default;
};
