// SPDX-License-Identifier: Apache-2.0
#pragma once

// RDKit writes why it refuses a SMILES or SMARTS to its error log. Where nobody else has set
// that log up, it goes to a buffer of the calling thread, so that each record gets its own
// reason whatever the other threads read; internal to velmora_structure.

#include <string>

namespace velmora::structure {

// Sets the log up, once per process.
void captureRdkitErrors();
// The first message RDKit logged on this thread since the last call, without its time
// stamp; the log is cleared.
std::string takeRdkitErrors();

} // namespace velmora::structure
