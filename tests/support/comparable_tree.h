#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vantrel::testing {

// What a folder holds in a form two runs can be compared by: every entry by
// its relative path; a folder as "<folder>", a link by its target, a file by
// its bytes and its read-only, hidden and system bits; a zip archive not by
// its own bytes, which carry the times its files were made and packed, but
// as "<zip>" with one more entry "ARCHIVE!NAME" for each of its entries,
// holding the entry's bytes and DOS attributes.
std::map<std::string, std::string> comparableTree(const std::filesystem::path& folder);

// The entries of one zip archive as comparableTree gives them, by their
// stored names; empty for an archive that is not there. Throws
// std::runtime_error for one that cannot be read.
std::map<std::string, std::string> comparableArchive(const std::filesystem::path& archive);

} // namespace vantrel::testing
