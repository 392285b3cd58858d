// Forms a module may well write, which must build with every warning an
// error: copy-initialization from a version identifier and from an element.
#include "HXMXmlAttributeIterator.h"
#include "HXMXmlVersion.h"

unsigned int VersionOf() {
    HXMXmlVersion version = HXMXmlVersion::HXMXmlVersion_10_0_0;
    const HXMXmlVersion given = HXMXmlVersion::HXMXmlVersion_Current;
    version = given;
    return version.GetVersionID();
}

int AttributesOf(QELIDOMElement_var element) {
    HXMXmlAttributeIterator attributes = element;
    int count = 0;
    while (attributes.Next()) ++count;
    return count;
}
