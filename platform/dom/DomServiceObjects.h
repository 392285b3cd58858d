// Internal: the builder and the implementation, each its own counted owner.
#pragma once

#include "Pages.h"
#include "XmlParser.h"

#include "QELIDOMImplementation.h"
#include "QELIXMLDOMDocumentBuilder.h"

#include <new>
#include <type_traits>

namespace qel_detail {

template <class T>
void DeleteCounted(const T* object) noexcept;

class DomBuilder final : public RefOwner, public QELIXMLDOMDocumentBuilder {
public:
    DomBuilder() noexcept : QELIXMLDOMDocumentBuilder(Kind::Builder) {}

    ParseError _lastError;
    std::string _lastWriteError;

protected:
    void Destroy() const noexcept override { DeleteCounted(this); }
};

class DomImplementation final : public RefOwner, public QELIDOMImplementation {
public:
    DomImplementation() noexcept : QELIDOMImplementation(Kind::Implementation) {}

protected:
    void Destroy() const noexcept override { DeleteCounted(this); }
};

}  // namespace qel_detail

namespace qel_detail {

// Counted objects are made here, in whole pages (see TakePages), and
// destroyed by their own Destroy on the last release, which calls
// DeleteCounted. Pages, not small blocks: the last release may come on any
// thread. nullptr when memory runs out.
template <class T>
T* NewCounted() noexcept {
    static_assert(alignof(T) <= kNodePageSize);
    bool reused = false;
    char* storage = TakePages(WholePages(sizeof(T)), reused);
    return storage == nullptr ? nullptr : new (storage) T();
}

template <class T>
void DeleteCounted(const T* object) noexcept {
    object->~T();
    GivePages(reinterpret_cast<char*>(const_cast<T*>(object)), WholePages(sizeof(T)));
}

}  // namespace qel_detail
