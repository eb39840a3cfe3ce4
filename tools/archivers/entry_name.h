#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::archivers {

// One entry's name as the readers of an archive see it. unzip.exe checks
// and places the name libzip gives; the plain name and the Unicode path
// field are what other readers might take instead, so each is checked too.
struct EntryNames {
    std::string name;                       // libzip's, UTF-8: the one that is placed
    std::string plain;                      // the bytes of the name field
    std::optional<std::string> unicodePath; // a Unicode path field that applies to it
    bool utf8Flag = false;                  // general purpose bit 11: the plain name is UTF-8
};

// Where an entry goes below the extraction folder, or why it does not.
struct EntryPlace {
    // Why the whole archive is refused: a name that would land outside the
    // folder, or one that readers take two ways. Empty when it is not.
    std::optional<std::string> refusal;
    // Why this entry alone is left out (a name no DOS name can hold): a
    // warning. Empty when it is placed.
    std::optional<std::string> skipped;
    // The components below the extraction folder, the entry's own last;
    // none for an entry that makes nothing (a folder with junked paths).
    std::vector<std::string> components;
    bool folder = false;
};

// Decides an entry's place: every name a reader might take is checked
// (absolute names, drives, "..", with '/' and '\' both separating); a
// plain name marked as UTF-8 whose Unicode path field says otherwise is
// refused, as readers disagree on which of the two counts; the place is
// then libzip's name split at either separator, "." and empty components
// dropped. With junked paths only the last component counts and folders
// make nothing.
EntryPlace placeOf(const EntryNames& names, bool junkPaths);

// Whether a component can be a DOS name: none of the characters DOS
// refuses (control characters, < > | " :).
bool holdsDosName(std::string_view component);

} // namespace vantrel::archivers
