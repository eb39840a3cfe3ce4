#pragma once

#include <cstddef>
#include <functional>

namespace vantrel::archivers {

// How many threads share work of `jobs` parts: one for each processor this
// process may run on, at most kMostWorkers (each holds buffers, a deflate
// state and open files; past a few, the disk is what they wait for), never
// more than there are parts, at least one. VANTREL_ARCHIVER_WORKERS, when
// set to a number, takes the processors' place (to compare one worker with
// many), within the same bounds.
inline constexpr unsigned kMostWorkers = 8;
unsigned workerCount(std::size_t jobs);

// Runs `work(worker)` on `workers` threads (the calling one among them) and
// waits for all of them.
void runWorkers(unsigned workers, const std::function<void(unsigned worker)>& work);

// Lifts the soft limit on open descriptors to the hard one: an archive of
// many entries holds a descriptor for each file until all are whole.
void raiseDescriptorLimit();

} // namespace vantrel::archivers
