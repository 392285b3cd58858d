// The outcome of an operation, as a code. The library produces only
// KOVA_S_OK and KOVA_E_FAIL; `&=` gathers outcomes so that one failure
// makes the whole a failure while later steps may still run.
#pragma once

constexpr long KOVA_S_OK = 0L;
constexpr long KOVA_E_FAIL = 0x1000001L;

class KOVAResult {
public:
    constexpr KOVAResult(long code = KOVA_S_OK) noexcept : _code(code) {}
    constexpr KOVAResult& operator=(long code) noexcept {
        _code = code;
        return *this;
    }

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
