/*
 * Sizes and runs the archivers' worker threads. workerCount takes the count from this process's
 * CPU affinity set, or from VANTREL_ARCHIVER_WORKERS, and bounds it by the job count. runWorkers
 * spreads one function over that many threads, the caller included. raiseDescriptorLimit lifts the
 * open-file soft limit.
 */
#include "archivers/parallel.h"

#include "platform/environment_number.h"

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace vantrel::archivers {

unsigned workerCount(std::size_t jobs)
{
    // Stays 1 when the affinity set cannot be read.
    unsigned processors = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        processors = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    if (const auto chosen = platform::environmentNumber("VANTREL_ARCHIVER_WORKERS"); chosen && *chosen > 0)
        processors = static_cast<unsigned>(*chosen);
    // Example: 3 jobs on 16 allowed processors give clamp(3, 1, min(16, 8)) = 3, and 0 jobs give
    // 1.
    return static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, std::min(processors, kMostWorkers)));
}

void runWorkers(unsigned workers, const std::function<void(unsigned worker)>& work)
{
    std::vector<std::jthread> threads;
    threads.reserve(workers > 0 ? workers - 1 : 0);
    for (unsigned worker = 1; worker < workers; ++worker)
        threads.emplace_back([&work, worker] { work(worker); });
    // The caller is worker 0. The jthreads join as the vector is destroyed, so the return waits
    // for all of them, even when work(0) throws.
    work(0);
}

void raiseDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace vantrel::archivers
