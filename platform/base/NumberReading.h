// Internal: the strict number readers behind QELNumberText and
// QELUnicodeString::ConvertToNum, the one home of their rules. Each reads
// the whole of a text, blanks around it aside (space, tab, CR, LF, vertical
// tab, form feed, as scanf skips them), as one number, in place: nothing is
// copied except where the C runtime needs a terminated text.
#pragma once

#include <string_view>

namespace qel_detail {

enum class IntegerForm {
    Signed,    // "%d": decimal, "+" or "-"
    Unsigned,  // "%u": decimal, "+" only
    Hex,       // "%x": hexadecimal with an optional 0x, "+" only
};

// The magnitude and sign of an integer of that form; the caller checks the
// range of its target. False for anything else, or beyond 64 bits.
bool ReadIntegerText(std::string_view text, IntegerForm form, unsigned long long& magnitude,
                     bool& negative) noexcept;

// "%le" under the calling thread's numeric locale: a plain decimal whose
// digits and power of ten are exact doubles is computed directly (one
// correctly rounded operation), everything else goes to ReadRealByRuntime.
// Refuses hexadecimal floats and "nan(...)"; accepts "inf" and "nan"; fails
// on overflow, not on underflow.
bool ReadRealText(std::string_view text, double& value) noexcept;

// The same reading through the C++ and C runtimes alone (std::from_chars
// under a "." locale, strtod under the thread's locale otherwise): what
// ReadRealText must give bit for bit.
bool ReadRealByRuntime(std::string_view text, double& value) noexcept;

}  // namespace qel_detail
