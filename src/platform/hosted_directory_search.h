#pragma once

#include "platform/directory_search.h"

namespace vantrel::platform {

class Machine;

// The directory search of a hosted machine: matches in the host's directory
// order; the host keeps no 8.3 aliases, so every alias is empty.
class HostedDirectorySearch final : public DirectorySearch {
public:
    explicit HostedDirectorySearch(const Machine& machine);

protected:
    std::unique_ptr<SearchResults> search(std::string_view dosPath, SearchFilter filter) override;

private:
    const Machine& machine_;
};

} // namespace vantrel::platform
