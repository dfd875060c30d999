// SPDX-License-Identifier: Apache-2.0
#pragma once

// The packages' vectorised functions (Python's, R's) without their interpreters: texts in, one
// figure per text out, by the sequence scans and the row calculator velmora-cli runs, so that
// every figure is the CLI's.

#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::rows {

enum class Figure { IsoelectricPoint, Charge, Mass, MonoisotopicMass, Residues };
// The packages' names of the figures ("pI", "charge", "mass", "mono_mass", "residues"); empty
// for another name.
std::optional<Figure> figureNamed(std::string_view name);

struct BatchRequest {
    Figure figure = Figure::IsoelectricPoint;
    const PkSet *set = nullptr; // for the pI and the charge
    double pH = 7.0;            // for the charge
    bool exact = false;
    bool proforma = false;
    FixedModifications fixed;
    unsigned threads = 1; // 0: every core this process may use
    // Once it is true, no further chunk is begun and the figures are not to be used (a caller
    // whose user interrupted the call sets it from another thread).
    const std::atomic<bool> *stop = nullptr;
    // Where the call's note goes (LongRecords::note(): texts longer than a peptide-fitted scale
    // saw), empty for none; may be null.
    std::string *note = nullptr;
};

// The first text, by index, that could not be read.
struct BatchFault {
    std::size_t index = static_cast<std::size_t>(-1);
    std::string message;
    bool notText = false; // the element was no text at all (a package raises a type error)
    bool found() const { return index != static_cast<std::size_t>(-1); }
    // Keeps this fault if it comes before the one kept.
    void keepFirst(std::size_t at, std::string why, bool noText = false)
    {
        if (at < index) {
            index = at;
            message = std::move(why);
            notText = noText;
        }
    }
};

// What velmora-cli says of a file with a zero byte in it, with where it is in the text (a
// position in characters from 1, as a Python or R string counts them).
std::string zeroByteMessage(std::string_view text, std::size_t at);

// n views of texts, each set by whichever thread fills it: its memory is touched first there,
// not zeroed on one thread beforehand.
class TextViews
{
public:
    explicit TextViews(std::size_t n = 0)
        : views_(static_cast<std::string_view *>(::operator new(n * sizeof(std::string_view)))),
          size_(n)
    {
    }
    void set(std::size_t i, std::string_view view) { new (&views_[i]) std::string_view(view); }
    std::string_view operator[](std::size_t i) const { return views_[i]; }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(std::string_view *p) const { ::operator delete(p); }
    };
    std::unique_ptr<std::string_view[], Free> views_;
    std::size_t size_;
};

// A text whose data() is null is no text at all (a missing value): its figure is NaN. With
// nanOnFault a text that cannot be read gets NaN too and no fault is reported; without it the
// first fault is returned and the figures are not to be used. Calls no interpreter.
BatchFault computeBatch(const BatchRequest &request, const TextViews &texts, double *out,
                        bool nanOnFault);

// How many threads are worth starting for n texts, at most threads (0: every core).
unsigned threadsFor(std::size_t n, unsigned threads);

// [0, n) in chunks of whole batches, for threads to take one after another, so that a thread
// the machine holds back leaves its share to the others.
class Chunks
{
public:
    explicit Chunks(std::size_t n);
    std::size_t count() const;
    // The next chunk no thread has taken: its index and [from, to); false when none is left.
    bool take(std::size_t &index, std::size_t &from, std::size_t &to);

private:
    std::size_t n_;
    std::atomic<std::size_t> next_{0};
};

// work() on `threads` threads, this one among them (on fewer when no more can be started).
void onThreads(unsigned threads, const std::function<void()> &work);

} // namespace velmora::rows
