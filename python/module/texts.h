// SPDX-License-Identifier: Apache-2.0
#pragma once

// The sequences of a call as texts that stay valid without Python's lock: a list's, tuple's or
// one-dimensional numpy array's str copied as UTF-8 into storage of our own, whatever other
// threads do to the list meanwhile, and the first element that is none as the batch's fault.

#include "rows/batchcompute.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::python {

// "a list", "an int": the type of an object as a message names it.
std::string aTypeOf(const pybind11::handle &object);

class Texts
{
public:
    // The copying runs on up to threads threads while this one holds Python's lock (0: every
    // core); an element that is no text gets a null view.
    Texts(const pybind11::handle &sequences, unsigned threads);

    const rows::TextViews &views() const { return views_; }
    // The first element that is no str, or no valid Unicode; notText tells the two apart.
    const rows::BatchFault &fault() const { return fault_; }

    // What one thread copied of a chunk of the elements.
    struct Part {
        std::string bytes;
        std::vector<std::size_t> later;   // elements left to Python's help
        std::vector<std::size_t> invalid; // elements that no str could hold
    };

private:
    void fromObjects(const char *items, std::size_t n, std::ptrdiff_t stride, unsigned threads);
    void withPython(const char *items, std::ptrdiff_t stride);
    void fromCodePoints(const char *data, std::size_t n, std::ptrdiff_t stride, std::size_t width,
                        unsigned threads);

    rows::TextViews views_;
    rows::BatchFault fault_;
    std::vector<Part> parts_;
    std::string extra_; // the texts that needed Python's help
};

} // namespace velmora::python
