#include "KOVAHXMInitialize.h"

#include "detail/XmlParser.h"

bool KOVAHXMInitialize::SetTvEnvWithoutTvPreq() noexcept {
    return true;
}

bool KOVAHXMInitialize::Initialize() noexcept {
    qel_detail::InitializeXmlEngine();
    return true;
}
