// SPDX-License-Identifier: Apache-2.0
#include "interrupt.h"

#include "rows/interruptible.h"

#include <Rcpp.h>

namespace velmora::r {
namespace {

void checkInterrupt(void *)
{
    R_CheckUserInterrupt();
}

// R_CheckUserInterrupt jumps out on an interrupt; R_ToplevelExec keeps the jump from crossing
// C++ frames and says whether it happened.
bool interruptPending()
{
    return R_ToplevelExec(checkInterrupt, nullptr) == FALSE;
}

} // namespace

void runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work)
{
    if (rows::runInterruptibly(stop, work, interruptPending))
        throw Rcpp::internal::InterruptedException();
}

} // namespace velmora::r
