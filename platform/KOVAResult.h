// The outcome of an operation, as a code. The library produces only
// KOVA_S_OK and KOVA_E_FAIL; `&=` gathers outcomes so that one failure
// makes the whole a failure while later steps may still run.
#pragma once

#include <type_traits>

constexpr long KOVA_S_OK = 0L;
constexpr long KOVA_E_FAIL = 0x1000001L;

class [[nodiscard]] KOVAResult {
public:
    constexpr KOVAResult(long code = KOVA_S_OK) noexcept : _code(code) {}
    constexpr KOVAResult& operator=(long code) noexcept {
        _code = code;
        return *this;
    }
    // A bool is no outcome: both true and false would read as success
    // (`result &= false;` kept a success). Say which code is meant. Only a
    // bool itself is refused; other integers still give their code.
    template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
    KOVAResult(T) = delete;
    template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
    KOVAResult& operator=(T) = delete;

    // Success is any code that is not a failure code; failure codes have
    // bit 24 set, as KOVA_E_FAIL does.
    [[nodiscard]] constexpr bool IsSuccess() const noexcept { return (_code & 0x1000000L) == 0; }
    [[nodiscard]] constexpr long GetCode() const noexcept { return _code; }

    // Keeps the first failure; a success on the left takes the right's code.
    constexpr KOVAResult& operator&=(const KOVAResult& other) noexcept {
        if (IsSuccess()) _code = other._code;
        return *this;
    }

    friend constexpr bool operator==(const KOVAResult& a, const KOVAResult& b) noexcept {
        return a._code == b._code;
    }
    friend constexpr bool operator!=(const KOVAResult& a, const KOVAResult& b) noexcept {
        return a._code != b._code;
    }

private:
    long _code;
};
