/*
 * Turns a folder into a map from relative path to comparable text, so two runs can be compared
 * with one equality check. comparableTree walks the folder recursively. A file starting with a zip
 * signature is listed as "<zip>" with its host attributes. comparableArchive then adds its entries
 * as "ARCHIVE!NAME" with their bytes and the low byte of their external attributes. Both go
 * through withAttributes, which keeps only the read-only, hidden and system bits.
 */
#include "support/comparable_tree.h"

#include "platform/file_attributes.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <zip.h>

namespace fs = std::filesystem;

namespace vantrel::testing {

namespace {

// Any other attribute bit is masked off, so it never makes two trees differ.
constexpr unsigned kKeptBits
    = platform::attributes::ReadOnly | platform::attributes::Hidden | platform::attributes::System;

std::string withAttributes(std::string bytes, unsigned attributes)
{
    return bytes + " [attributes " + std::to_string(attributes & kKeptBits) + "]";
}

// A file shorter than four bytes fails the read and is never taken for a zip. The accepted
// signatures include a local file header and the end record that makes up an empty archive.
bool looksLikeZip(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    return in && magic[0] == 'P' && magic[1] == 'K' && (magic[2] == 3 || magic[2] == 5)
        && (magic[3] == 4 || magic[3] == 6);
}

struct ZipCloser {
    // Opened read-only, the archive is discarded rather than closed, so nothing is ever written
    // back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

std::map<std::string, std::string> comparableArchive(const fs::path& archive)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(archive))
        return entries;
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on opening, so a damaged archive
    // is more likely to fail here and throw.
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip)
        throw std::runtime_error("cannot read the archive " + archive.string());
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // A negative count is treated as no entries; the count > 0 guard keeps the cast to unsigned
    // from wrapping.
    for (zip_uint64_t i = 0; count > 0 && i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(zip.get(), i, ZIP_FL_ENC_GUESS);
        zip_uint8_t system = 0;
        zip_uint32_t external = 0;
        if (name == nullptr || zip_file_get_external_attributes(zip.get(), i, 0, &system, &external) != 0)
            throw std::runtime_error("cannot read an entry of " + archive.string());
        std::string bytes;
        // An entry that cannot be opened is still listed, with empty bytes.
        if (zip_file_t* file = zip_fopen_index(zip.get(), i, 0)) {
            char buffer[16 * 1024];
            for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(got));
            zip_fclose(file);
        }
        // The low byte holds the DOS attributes, whichever system packed it.
        entries[name] = withAttributes(std::move(bytes), external & 0xFF);
    }
    return entries;
}

std::map<std::string, std::string> comparableTree(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // An iterator error ends the walk quietly with what was read so far; a missing folder gives an
    // empty map.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        // Links are tested first, so a link is shown by its target and never by what it points at.
        if (it->is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[name] = "<folder>";
        } else if (looksLikeZip(it->path())) {
            tree[name] = withAttributes("<zip>", platform::readHostAttributes(it->path()));
            for (auto& [entry, content] : comparableArchive(it->path()))
                tree[name + "!" + entry] = std::move(content);
        } else {
            tree[name] = withAttributes(bytesOf(it->path()), platform::readHostAttributes(it->path()));
        }
    }
    return tree;
}

} // namespace vantrel::testing
