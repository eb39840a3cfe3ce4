#pragma once

#include "platform/directory_search.h"

#include <string>
#include <vector>

namespace vantrel::testing {

// A directory search over entries that a test lists, with aliases such as
// PROGRA~1 that the host cannot give. A name or pattern matches an entry by
// its long name or its alias, without regard to case; entries come back in
// the order they were added. Every path asked for is kept.
class FakeDirectorySearch final : public platform::DirectorySearch {
public:
    // `folder` as a DOS path without trailing "\" ("C:", "C:\PROGRA~1").
    void add(std::string folder, platform::FoundEntry entry);
    // Makes every search fail with this error number, as a broken disk would.
    void failWith(int errorNumber) { failure_ = errorNumber; }

protected:
    std::unique_ptr<platform::SearchResults> search(std::string_view dosPath, platform::SearchFilter filter) override;

public:
    const std::vector<std::string>& queries() const { return queries_; }

private:
    struct Placed {
        std::string folder;
        platform::FoundEntry entry;
    };
    std::vector<Placed> entries_;
    std::vector<std::string> queries_;
    int failure_ = 0;
};

} // namespace vantrel::testing
