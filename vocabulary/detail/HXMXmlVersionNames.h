// Life of the version display-name table. Internal to the library: the
// module's load hook builds the table and its unload hook destroys it.
#pragma once

namespace hxmxml_detail {

// Builds the table when it does not exist yet.
void BuildVersionDisplayNames();
// Destroys the table when it exists.
void DestroyVersionDisplayNames() noexcept;

}  // namespace hxmxml_detail
