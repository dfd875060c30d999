// SPDX-License-Identifier: Apache-2.0
#include "python/module/interrupt.h"

#include "rows/interruptible.h"

#include <pybind11/pybind11.h>

#include <optional>

namespace py = pybind11;

namespace velmora::python {

void runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work)
{
    // Declared outside the block, so that it is destroyed with the lock held.
    std::optional<py::error_already_set> raised;
    {
        const py::gil_scoped_release unlocked;
        rows::runInterruptibly(stop, work, [&] {
            const py::gil_scoped_acquire locked;
            // 0 means that no handler raised, so the work goes on.
            if (PyErr_CheckSignals() == 0)
                return false;
            raised.emplace(); // takes the handler's exception
            return true;
        });
    }
    // The block's end has taken the lock back, which raising needs.
    if (raised)
        throw *raised;
}

} // namespace velmora::python
