#pragma once

#include <cstddef>

namespace vantrel::platform {

// One file compiled into a program (see cmake/EmbedFiles.cmake).
struct EmbeddedFile {
    const char* path; // relative, with '/' separators
    const unsigned char* data;
    std::size_t size;
};

struct EmbeddedFileSet {
    const EmbeddedFile* files;
    std::size_t count;

    const EmbeddedFile* begin() const { return files; }
    const EmbeddedFile* end() const { return files + count; }
};

} // namespace vantrel::platform
