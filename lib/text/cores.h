// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace velmora::text {

// The cores this process may run on (its affinity mask, not the machine's count), at least 1.
unsigned availableCores();

// The threads a run may use: requested, or availableCores() for 0.
unsigned usableThreads(unsigned requested);

} // namespace velmora::text
