/*
 * Gives tests a directory search over entries they list. add stores each entry with its folder.
 * search splits the asked DOS path at its last backslash and keeps entries of that folder whose
 * long name or alias matches the pattern. ListedResults hands them out in the order they were
 * added. Each query is recorded before anything else, so failed and empty searches are kept too.
 */
#include "support/fake_directory_search.h"

#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/file_attributes.h"

namespace vantrel::testing {

namespace {

class ListedResults final : public platform::SearchResults {
public:
    explicit ListedResults(std::vector<platform::FoundEntry> entries)
        : entries_(std::move(entries))
    {
    }
    const platform::FoundEntry& current() const override { return entries_[index_]; }
    // index_ starts on the first entry, so current is valid at once; search never builds one
    // without entries.
    bool next() override { return ++index_ < entries_.size(); }

private:
    std::vector<platform::FoundEntry> entries_;
    std::size_t index_ = 0;
};

} // namespace

void FakeDirectorySearch::add(std::string folder, platform::FoundEntry entry)
{
    entries_.push_back({std::move(folder), std::move(entry)});
}

std::unique_ptr<platform::SearchResults> FakeDirectorySearch::search(std::string_view dosPath,
                                                                     platform::SearchFilter filter)
{
    queries_.emplace_back(dosPath);
    // Once failWith has set a nonzero number, every search throws it as a DosError.
    if (failure_ != 0)
        throw platform::DosError(failure_, "fake search");
    const auto sep = dosPath.rfind('\\');
    const std::string_view folder = sep == std::string_view::npos ? std::string_view {} : dosPath.substr(0, sep);
    const std::string_view name = sep == std::string_view::npos ? dosPath : dosPath.substr(sep + 1);
    // A path that is empty or ends in a backslash finds nothing.
    if (name.empty())
        return nullptr;
    std::vector<platform::FoundEntry> matches;
    for (const auto& placed : entries_) {
        if (!platform::equalsIgnoreCase(placed.folder, folder))
            continue;
        const auto& e = placed.entry;
        if (!platform::matchesDosPattern(e.longName, name)
            && !(!e.alias.empty() && platform::matchesDosPattern(e.alias, name)))
            continue;
        const unsigned hiding
            = platform::attributes::Directory | platform::attributes::Hidden | platform::attributes::System;
        // Only the PlainFilesOnly filter drops folders, hidden entries and system entries.
        if (filter == platform::SearchFilter::PlainFilesOnly && (e.attributes & hiding) != 0)
            continue;
        matches.push_back(e);
    }
    // No match gives a null pointer rather than an empty result set.
    if (matches.empty())
        return nullptr;
    return std::make_unique<ListedResults>(std::move(matches));
}

} // namespace vantrel::testing
