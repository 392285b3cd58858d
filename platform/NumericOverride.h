// Internal to the public layer, never installed: what the numeric locale
// override tells the platform's number conversions.
#pragma once

namespace qel_detail {

#ifdef _WIN32
// True on this thread while an override lives that could not change the C
// runtime's locale (a runtime without per-thread locales): the conversions
// then swap the decimal separator themselves.
bool NumericOverrideIsEmulated() noexcept;
#endif

}  // namespace qel_detail
