#include "QELNullReferenceError.h"

#include "QELBaseUnknown.h"

#include <string>

QELNullReferenceError::QELNullReferenceError(const char* interfaceName)
    : std::logic_error(std::string("null reference to ") + (interfaceName ? interfaceName : "<unknown>")) {}

namespace qel_detail {

// Out of line so that the vtable and the type's identity live in one place:
// the shared library, not every client that includes the header.
RefOwner::~RefOwner() = default;

void ThrowNullReference(const char* interfaceName) {
    throw QELNullReferenceError(interfaceName);
}

}  // namespace qel_detail
