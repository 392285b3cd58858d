// The library's module: its marker export and its load and unload hooks.

#include "HXMXmlExport.h"
#include "HXMXmlVersionNames.h"

// Tells the host's module loader that this is one of its libraries.
extern "C" KOVAHXMXML_API int TOLVERA_PLX2_INTERNAL_KOVAHxmXML() {
    return 1;
}

namespace {

// Built when the library is loaded and destroyed when it is unloaded (on
// Windows too: the C runtime runs both from the DLL's attach and detach).
class ModuleLifetime {
public:
    ModuleLifetime() { hxmxml_detail::BuildVersionDisplayNames(); }
    ~ModuleLifetime() { hxmxml_detail::DestroyVersionDisplayNames(); }
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime g_moduleLifetime;

}  // namespace
