// SPDX-License-Identifier: Apache-2.0
#include "python/module/texts.h"

#include "text/textescape.h"

#include <pybind11/numpy.h>

#include <cstring>
#include <utility>

namespace py = pybind11;

namespace velmora::python {
namespace {

constexpr const char *kSurrogate = "is not valid Unicode (it holds a lone surrogate)";

// fill(from, to, part) for each chunk of [0, n), on the computation's threads: whole batches,
// as computeBatch takes them.
template <typename Fill>
void inChunks(std::size_t n, unsigned threads, std::vector<Texts::Part> &parts, const Fill &fill)
{
    rows::Chunks chunks(n);
    parts.resize(chunks.count());
    rows::onThreads(rows::threadsFor(n, threads), [&] {
        std::size_t index = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        while (chunks.take(index, from, to))
            fill(from, to, parts[index]);
    });
}

// The views of [from, to), whose texts end at ends in bytes, one after another.
void setViews(rows::TextViews &views, std::size_t from, const std::string &bytes,
              const std::vector<std::size_t> &ends)
{
    std::size_t start = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        views.set(from + k, std::string_view(bytes.data() + start, ends[k] - start));
        start = ends[k];
    }
}

PyObject *objectAt(const char *items, std::ptrdiff_t stride, std::size_t i)
{
    PyObject *object = nullptr;
    std::memcpy(&object, items + static_cast<std::ptrdiff_t>(i) * stride, sizeof object);
    return object;
}

// A missing value (None, NaN, pandas' NA) is said to be one: a table's gaps are the usual
// cause, and errors="nan" is the way past them.
std::string notText(PyObject *object)
{
    const std::string type = Py_TYPE(object)->tp_name;
    const bool missing =
        object == Py_None || type == "NAType" || type == "NaTType" ||
        (PyFloat_Check(object) && PyFloat_AS_DOUBLE(object) != PyFloat_AS_DOUBLE(object));
    if (missing)
        return "is a missing value (" + std::string(py::str(py::repr(object))) +
               "), not a str; errors=\"nan\" gives NaN for it";
    return "is " + aTypeOf(object) + ", not a str";
}

// The UTF-8 of a numpy 'U' element, width code points padded with zero ones (which no str of
// the array ends in); false for a lone surrogate, which numpy keeps where a str held one (a
// list's str with one is refused, so this is too).
bool appendCodePoints(std::string &bytes, const char *item, std::size_t width)
{
    std::size_t length = width;
    char32_t c = 0;
    while (length > 0 && (std::memcpy(&c, item + 4 * (length - 1), 4), c == 0))
        --length;
    for (std::size_t k = 0; k < length; ++k) {
        std::memcpy(&c, item + 4 * k, 4);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        text::appendUtf8(bytes, c);
    }
    return true;
}

} // namespace

std::string aTypeOf(const py::handle &object)
{
    const std::string name = Py_TYPE(object.ptr())->tp_name;
    const bool vowel = !name.empty() && std::strchr("aeiouAEIOU", name.front()) != nullptr;
    return (vowel ? "an " : "a ") + name;
}

Texts::Texts(const py::handle &sequences, unsigned threads)
{
    if (PyList_Check(sequences.ptr()) || PyTuple_Check(sequences.ptr())) {
        PyObject *fast = sequences.ptr();
        const auto n = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(fast));
        fromObjects(reinterpret_cast<const char *>(PySequence_Fast_ITEMS(fast)), n,
                    sizeof(PyObject *), threads);
        return;
    }
    if (!py::isinstance<py::array>(sequences))
        throw py::type_error("sequences are a str, or a list, tuple, numpy array or pandas "
                             "Series of str");
    auto array = py::reinterpret_borrow<py::array>(sequences);
    // Code points of the other byte order would all read as no character at all.
    if (array.dtype().kind() == 'U' && !array.dtype().attr("isnative").cast<bool>())
        array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
    if (array.ndim() != 1)
        throw py::value_error("a numpy array of sequences has one dimension");
    const char kind = array.dtype().kind();
    const auto n = static_cast<std::size_t>(array.shape(0));
    const char *data = static_cast<const char *>(array.data());
    if (kind == 'O')
        fromObjects(data, n, array.strides(0), threads);
    else if (kind == 'U')
        fromCodePoints(data, n, array.strides(0), static_cast<std::size_t>(array.itemsize()) / 4,
                       threads);
    else
        throw py::type_error("a numpy array of sequences holds str, not " +
                             std::string(py::str(array.dtype())));
}

// The computation's threads read only str objects that nothing can change while this thread
// holds the lock, and copy the ASCII ones; the few that need Python's help (not ASCII, not str)
// are left to this thread.
void Texts::fromObjects(const char *items, std::size_t n, std::ptrdiff_t stride, unsigned threads)
{
    views_ = rows::TextViews(n);
    inChunks(n, threads, parts_, [&](std::size_t from, std::size_t to, Part &part) {
        std::vector<std::size_t> ends(to - from);
        part.bytes.reserve((to - from) * 24);
        for (std::size_t i = from; i < to; ++i) {
            PyObject *object = objectAt(items, stride, i);
            if (PyUnicode_Check(object) && PyUnicode_IS_COMPACT_ASCII(object))
                part.bytes.append(static_cast<const char *>(PyUnicode_DATA(object)),
                                  static_cast<std::size_t>(PyUnicode_GET_LENGTH(object)));
            else
                part.later.push_back(i);
            ends[i - from] = part.bytes.size();
        }
        setViews(views_, from, part.bytes, ends);
    });
    withPython(items, stride);
}

void Texts::withPython(const char *items, std::ptrdiff_t stride)
{
    std::vector<std::pair<std::size_t, std::size_t>> placed; // element, end in extra_
    for (const Part &part : parts_) {
        for (const std::size_t i : part.later) {
            PyObject *object = objectAt(items, stride, i);
            views_.set(i, {});
            if (!PyUnicode_Check(object)) {
                fault_.keepFirst(i, notText(object), true);
                continue;
            }
            Py_ssize_t size = 0;
            const char *utf8 = PyUnicode_AsUTF8AndSize(object, &size);
            if (utf8 == nullptr) {
                PyErr_Clear();
                fault_.keepFirst(i, kSurrogate);
                continue;
            }
            extra_.append(utf8, static_cast<std::size_t>(size));
            placed.emplace_back(i, extra_.size());
        }
    }
    std::size_t start = 0;
    for (const auto &[i, end] : placed) {
        views_.set(i, std::string_view(extra_.data() + start, end - start));
        start = end;
    }
}

void Texts::fromCodePoints(const char *data, std::size_t n, std::ptrdiff_t stride,
                           std::size_t width, unsigned threads)
{
    views_ = rows::TextViews(n);
    inChunks(n, threads, parts_, [&](std::size_t from, std::size_t to, Part &part) {
        std::vector<std::size_t> ends(to - from);
        for (std::size_t i = from; i < to; ++i) {
            if (!appendCodePoints(part.bytes, data + static_cast<std::ptrdiff_t>(i) * stride,
                                  width))
                part.invalid.push_back(i);
            ends[i - from] = part.bytes.size();
        }
        setViews(views_, from, part.bytes, ends);
        for (const std::size_t i : part.invalid)
            views_.set(i, {});
    });
    for (const Part &part : parts_)
        if (!part.invalid.empty())
            fault_.keepFirst(part.invalid.front(), kSurrogate);
}

} // namespace velmora::python
