// A document type. This DOM never creates one: createDocument takes only a
// null document type.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIDOMNode.h"

class KOVA_PLATFORM_API QELIDOMDocumentType : public QELIDOMNode {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMDocumentType"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::DocumentType; }

protected:
    using QELIDOMNode::QELIDOMNode;
    ~QELIDOMDocumentType() = default;
};
