#pragma once

#include <zip.h>

namespace vantrel::restore {

// Whether entry `index` of an open archive is a symbolic link: stored by a
// Unix system with the link type in the high half of its attributes. Such an
// entry is never a file to put back.
bool isSymbolicLinkEntry(zip_t* archive, zip_uint64_t index);

} // namespace vantrel::restore
