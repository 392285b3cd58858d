// Internal: the builder and the implementation, each its own counted owner.
#pragma once

#include "parser/XmlParser.h"

#include "QELIDOMImplementation.h"
#include "QELIXMLDOMDocumentBuilder.h"

#include <new>

namespace qel_detail {

class DomBuilder final : public RefOwner, public QELIXMLDOMDocumentBuilder {
public:
    DomBuilder() noexcept : QELIXMLDOMDocumentBuilder(Kind::Builder) {}

    ParseError _lastError;
    std::string _lastWriteError;

protected:
    void Destroy() const noexcept override { delete this; }
};

class DomImplementation final : public RefOwner, public QELIDOMImplementation {
public:
    DomImplementation() noexcept : QELIDOMImplementation(Kind::Implementation) {}

protected:
    void Destroy() const noexcept override { delete this; }
};

}  // namespace qel_detail

namespace qel_detail {

// Counted objects are made here and destroyed by their own Destroy on the
// last release; nullptr when memory runs out.
template <class T>
T* NewCounted() noexcept {
    return new (std::nothrow) T();
}

}  // namespace qel_detail
