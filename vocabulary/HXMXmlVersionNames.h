// Life of the version display-name table: the module's load hook builds the
// table and its unload hook destroys it. Internal to the library: the
// vocabulary offers it to the library's other parts and never installs it.
#pragma once

namespace hxmxml_detail {

// Builds the table when it does not exist yet.
void BuildVersionDisplayNames();
// Destroys the table when it exists.
void DestroyVersionDisplayNames() noexcept;

}  // namespace hxmxml_detail
