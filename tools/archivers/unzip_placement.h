#pragma once

#include "archivers/archive_entries.h"
#include "archivers/unzip_plan.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace vantrel::archivers {

// The archive being unpacked: its open descriptor and its size, so that
// every worker opens a handle of its own on it.
struct OpenArchive {
    int fd = -1;
    std::uint64_t size = 0;
};

// Carries out a plan: makes the folders it lacks (mkdirat in their open
// parent), inflates the entries on every processor, each file written new
// beside its place (with no name at all where the file system allows) with
// its DOS attributes and time set on the open file, then, once every file
// came out whole, puts each in its place by a link or a rename in its open
// folder, never through a link. What it placed is flushed, then each folder
// it placed into, one flush a folder. When an entry cannot be read whole
// (damage, a method libzip lacks, a full disk) nothing is placed and the
// folders it made are removed again. unzip's exit code, at least the
// plan's.
int carryOut(UnpackPlan& plan, const std::vector<ArchiveEntry>& entries, const OpenArchive& archive, bool quiet,
             std::ostream& out, std::ostream& err);

} // namespace vantrel::archivers
