// Entity resolver slot of the parse call. No implementation is offered:
// parse takes only a null resolver and never loads external entities.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"

class KOVA_PLATFORM_API QELISAXEntityResolver : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELISAXEntityResolver"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::EntityResolver; }

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELISAXEntityResolver() = default;
};
