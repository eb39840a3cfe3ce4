#pragma once

#include <cstdint>

namespace vantrel::archivers {

// Whether the first `size` bytes of the open file `fd` are worth deflating:
// a few pieces spread over the file are deflated quickly and must shrink by
// a few percent. Bytes that are packed already (pictures, archives) deflate
// as slowly as text and gain nothing, so zip.exe stores them instead of
// spending a processor on them; Info-ZIP's zip ends up storing them too,
// after deflating them whole. A file whose samples do not pack but whose
// other parts would is stored as well: the archive is larger, never wrong.
// Small files, and files that cannot be read here, are worth deflating (the
// deflating itself then says what goes wrong).
bool worthDeflating(int fd, std::uint64_t size);

} // namespace vantrel::archivers
