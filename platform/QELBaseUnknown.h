// The root of every DOM service object, and the counted reference that
// holds one. A reference counts its object's owner: for a node that is the
// whole document, so any reference to a node keeps its document alive and
// none can dangle. Counts are atomic: references to one document may be
// copied on several threads that only read it.
#pragma once

#include "KOVAPlatformExport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qel_detail {

// What a reference counts: a document (for its nodes) or a stand-alone
// service object. The last release destroys it.
class KOVA_PLATFORM_API RefOwner {
public:
    RefOwner() noexcept = default;
    RefOwner(const RefOwner&) = delete;
    RefOwner& operator=(const RefOwner&) = delete;

    void AddRef() const noexcept { _count.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept {
        if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
    }

protected:
    virtual ~RefOwner();
    virtual void Destroy() const noexcept = 0;

private:
    mutable std::atomic<long> _count{0};
};

// Kinds of object; node kinds are DOM's node type numbers.
enum class Kind : unsigned char {
    None = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CDataSection = 4,
    EntityReference = 5,
    Entity = 6,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    DocumentFragment = 11,
    Notation = 12,
    Builder = 64,
    Implementation,
    NodeList,
    NamedNodeMap,
    EntityResolver,
    ErrorHandler,
};

[[noreturn]] KOVA_PLATFORM_API void ThrowNullReference(const char* interfaceName);

// Nodes and their list and map views live in pages of this size in their
// document's memory, each page starting with a pointer to the document: a
// node finds its owner from its own address and carries no pointer for it,
// which keeps parsed trees small.
constexpr std::uintptr_t kNodePageSize = 4096;

constexpr bool LivesInNodePages(Kind kind) noexcept {
    return (kind >= Kind::Element && kind <= Kind::Notation && kind != Kind::Document) ||
           kind == Kind::NodeList || kind == Kind::NamedNodeMap;
}

// The owner of an object that lives in node pages, named by its page.
inline const RefOwner* OwnerOfPaged(const void* object) noexcept {
    const auto page = reinterpret_cast<std::uintptr_t>(object) & ~(kNodePageSize - 1);
    return *reinterpret_cast<const RefOwner* const*>(page);
}

}  // namespace qel_detail

class QELIDOMElement;
class QELIDOMAttr;

namespace qel_detail {

// Interfaces whose every object lives in node pages: a reference to one
// finds the owner it counts from the page alone, with no look at the kind.
// Walks move such references from node to node on every step.
template <class T>
constexpr bool kAlwaysInNodePages = std::is_same_v<T, QELIDOMElement> || std::is_same_v<T, QELIDOMAttr>;

}  // namespace qel_detail

class KOVA_PLATFORM_API QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELBaseUnknown"; }
    static bool Accepts(qel_detail::Kind) noexcept { return true; }

    [[nodiscard]] qel_detail::Kind GetKind() const noexcept { return _kind; }
    [[nodiscard]] const qel_detail::RefOwner* GetRefOwner() const noexcept {
        if (!qel_detail::LivesInNodePages(_kind)) return StandaloneOwner();
        return qel_detail::OwnerOfPaged(this);
    }

protected:
    explicit QELBaseUnknown(qel_detail::Kind kind) noexcept : _kind(kind) {}
    ~QELBaseUnknown() = default;
    QELBaseUnknown(const QELBaseUnknown&) = delete;
    QELBaseUnknown& operator=(const QELBaseUnknown&) = delete;

    qel_detail::Kind _kind;

private:
    // A document, builder or implementation is its own owner.
    [[nodiscard]] const qel_detail::RefOwner* StandaloneOwner() const noexcept;
};

// A counted reference to an object of interface T. Starts null; copies
// share; building one from a reference of another interface casts by the
// object's kind and gives null when the object lacks interface T.
// `->` on a null reference throws QELNullReferenceError.
template <class T>
class QELVar {
public:
    QELVar() noexcept = default;
    QELVar(std::nullptr_t) noexcept {}
    // Adopts `object` with a new count (nullptr allowed).
    explicit QELVar(T* object) noexcept : _ptr(object) { Acquire(); }
    QELVar(const QELVar& other) noexcept : _ptr(other._ptr) { Acquire(); }
    QELVar(QELVar&& other) noexcept : _ptr(other._ptr) { other._ptr = nullptr; }
    template <class U>
    QELVar(const QELVar<U>& other) noexcept : _ptr(CastFrom(other.Get())) {
        Acquire();
    }
    ~QELVar() { ReleaseHeld(); }

    QELVar& operator=(const QELVar& other) noexcept {
        Reset(other._ptr);
        return *this;
    }
    QELVar& operator=(QELVar&& other) noexcept {
        QELVar(std::move(other)).Swap(*this);
        return *this;
    }
    template <class U>
    QELVar& operator=(const QELVar<U>& other) noexcept {
        QELVar(other).Swap(*this);
        return *this;
    }
    QELVar& operator=(std::nullptr_t) noexcept {
        ReleaseHeld();
        _ptr = nullptr;
        return *this;
    }

    T* operator->() const {
        if (_ptr == nullptr) qel_detail::ThrowNullReference(T::InterfaceName());
        return _ptr;
    }
    T& operator*() const { return *operator->(); }
    [[nodiscard]] T* Get() const noexcept { return _ptr; }
    [[nodiscard]] bool IsNull() const noexcept { return _ptr == nullptr; }
    explicit operator bool() const noexcept { return _ptr != nullptr; }

    // Holds `object` (nullptr allowed) with a new count in place of what
    // this held, as assigning QELVar(object) does. The nodes of a document
    // share its one count, so moving from one of them to another, as a
    // walk over a tree does at every step, leaves the count alone.
    void Reset(T* object) noexcept {
        if (object != nullptr && _ptr != nullptr && OwnerOf(object) == OwnerOf(_ptr)) {
            _ptr = object;
            return;
        }
        QELVar(object).Swap(*this);
    }

    void Swap(QELVar& other) noexcept {
        T* p = _ptr;
        _ptr = other._ptr;
        other._ptr = p;
    }

    friend bool operator==(const QELVar& a, std::nullptr_t) noexcept { return a._ptr == nullptr; }
    friend bool operator!=(const QELVar& a, std::nullptr_t) noexcept { return a._ptr != nullptr; }
    friend bool operator==(std::nullptr_t, const QELVar& a) noexcept { return a._ptr == nullptr; }
    friend bool operator!=(std::nullptr_t, const QELVar& a) noexcept { return a._ptr != nullptr; }
    // Identity: two references are equal when they hold the same object.
    template <class U>
    friend bool operator==(const QELVar& a, const QELVar<U>& b) noexcept {
        return static_cast<const void*>(a.Get()) == static_cast<const void*>(b.Get());
    }
    template <class U>
    friend bool operator!=(const QELVar& a, const QELVar<U>& b) noexcept {
        return !(a == b);
    }

private:
    template <class U>
    static T* CastFrom(U* object) noexcept {
        if (object == nullptr) return nullptr;
        if constexpr (std::is_base_of_v<T, U>) {
            return object;
        } else {
            if (!T::Accepts(object->GetKind())) return nullptr;
            return static_cast<T*>(static_cast<QELBaseUnknown*>(object));
        }
    }
    static const qel_detail::RefOwner* OwnerOf(const T* object) noexcept {
        if constexpr (qel_detail::kAlwaysInNodePages<T>) {
            return qel_detail::OwnerOfPaged(object);
        } else {
            return object->GetRefOwner();
        }
    }
    void Acquire() const noexcept {
        if (_ptr != nullptr) OwnerOf(_ptr)->AddRef();
    }
    void ReleaseHeld() noexcept {
        if (_ptr != nullptr) OwnerOf(_ptr)->Release();
    }

    T* _ptr = nullptr;
};

using QELBaseUnknown_var = QELVar<QELBaseUnknown>;
