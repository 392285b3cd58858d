/*
 * Carries a failure as a kind, a position and an optional shared message, and turns the kind into
 * log text. A default object leaves the message pointer null, so building or copying it allocates
 * nothing.
 */
#include "HXMXmlDiagnosis.h"

#include <utility>

HXMXmlDiagnosis::HXMXmlDiagnosis() noexcept : _kind(Kind::None), _line(0), _column(0) {}

// Moves the text into a shared constant string; allocating it can throw, whereas later copies only
// add a reference.
HXMXmlDiagnosis::HXMXmlDiagnosis(Kind kind, std::string message, int line, int column)
    : _kind(kind), _line(line), _column(column),
      _message(std::make_shared<const std::string>(std::move(message))) {}

// The pointer is null for a default-built object, so it is tested before the text is read.
QELUnicodeString HXMXmlDiagnosis::GetMessage() const {
    return _message == nullptr ? QELUnicodeString() : QELUnicodeString(*_message);
}

const char* HXMXmlDiagnosis::KindName(Kind kind) noexcept {
    switch (kind) {
    case Kind::None: return "None";
    case Kind::InvalidArgument: return "InvalidArgument";
    case Kind::NoBuilder: return "NoBuilder";
    case Kind::FileNotFound: return "FileNotFound";
    case Kind::PermissionDenied: return "PermissionDenied";
    case Kind::IsFolder: return "IsFolder";
    case Kind::NotRegularFile: return "NotRegularFile";
    case Kind::CannotOpen: return "CannotOpen";
    case Kind::CannotRead: return "CannotRead";
    case Kind::OutOfMemory: return "OutOfMemory";
    case Kind::NotWellFormed: return "NotWellFormed";
    case Kind::Undecodable: return "Undecodable";
    case Kind::UnsupportedEncoding: return "UnsupportedEncoding";
    case Kind::TooLarge: return "TooLarge";
    case Kind::ExternalEntity: return "ExternalEntity";
    case Kind::NoRootElement: return "NoRootElement";
    case Kind::RefusedByDom: return "RefusedByDom";
    case Kind::NotInitialized: return "NotInitialized";
    case Kind::HeaderIncomplete: return "HeaderIncomplete";
    case Kind::CannotWrite: return "CannotWrite";
    }
    // Reached for a value outside the enumerators. With no default label, compilers can warn when
    // a new kind lacks its case.
    return "Unknown";
}
