// SPDX-License-Identifier: Apache-2.0
#include "text/cores.h"

#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace velmora::text {

// On Linux counts the CPUs in the affinity mask; if that fails, and elsewhere, takes the library's
// hardware count, whose 0 for unknown becomes 1. usableThreads asks for it only when 0 is
// requested.
unsigned availableCores()
{
#if defined(__linux__)
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int n = CPU_COUNT(&mask);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

unsigned usableThreads(unsigned requested)
{
    return requested > 0 ? requested : availableCores();
}

} // namespace velmora::text
