// Prints a parser message in a test's failure as the table's text, so that
// "expected The comment is not closed, got The sequence -- is not allowed in
// comments" shows instead of two numbers. For tests linked with the
// platform's objects.
#pragma once

#include "XmlMessages.h"

#include <ostream>
#include <string>

namespace qel_detail {

// The message's text as the table writes it, placeholders included: each
// placeholder given as its own argument, which is inserted as it is.
inline std::string XmlMessageTemplate(XmlMessage message) {
    return FormatXmlMessage(message, "{1}", "{2}", "{3}");
}

inline void PrintTo(XmlMessage message, std::ostream* out) {
    if (message == XmlMessage::None) {
        *out << "no error";
    } else {
        *out << '"' << XmlMessageTemplate(message) << '"';
    }
}

}  // namespace qel_detail
