#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::platform {

// One entry that a directory search reports, as FindFirstFileA fills
// WIN32_FIND_DATA: the long name, the 8.3 alias (empty when the entry has
// none) and the DOS attributes.
struct FoundEntry {
    std::string longName;
    std::string alias;
    unsigned attributes = 0;
};

enum class SearchFilter {
    AnyEntry,
    // Only entries that are neither directories nor hidden nor system files,
    // as Dir() searches with its default attributes.
    PlainFilesOnly,
};

// An open search; destroying it closes it (FindClose).
class SearchResults {
public:
    virtual ~SearchResults() = default;
    virtual const FoundEntry& current() const = 0;
    // Moves to the next match (FindNextFile); false when there is none.
    virtual bool next() = 0;
};

// The stand-in for FindFirstFileA. A test supplies entries of its own, with
// aliases such as PROGRA~1, through this interface.
class DirectorySearch {
public:
    virtual ~DirectorySearch() = default;

    // Starts a search for a DOS path whose last component may hold
    // wildcards. Null when nothing matches or the folder cannot be read (the
    // invalid handle of FindFirstFileA); "." and ".." are never reported.
    std::unique_ptr<SearchResults> findFirst(std::string_view dosPath, SearchFilter filter = SearchFilter::AnyEntry)
    {
        return search(dosPath, filter);
    }

protected:
    virtual std::unique_ptr<SearchResults> search(std::string_view dosPath, SearchFilter filter) = 0;
};

// Whether the search finds a file (not a folder) for the pattern: a hidden
// or system file counts, as Windows finds one too.
bool findsAFile(DirectorySearch& search, std::string_view dosPath);

} // namespace vantrel::platform
