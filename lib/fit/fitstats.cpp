// SPDX-License-Identifier: Apache-2.0
#include "fit/fitstats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <random>
#include <thread>

namespace velmora::fit {

// Measures prediction errors, deals rows into folds and runs a fit for each fold on several
// threads. assignFolds gives the fold list that crossValidatedPredictions takes, and
// summarizeErrors can then score the result against the measurements. The outcome depends on the
// seed but not on the thread count, as each prediction is stored under its row's index.
ErrorSummary summarizeErrors(const std::vector<double> &predicted,
                             const std::vector<double> &measured)
{
    ErrorSummary s;
    const std::size_t n = predicted.size();
    double squares = 0.0;
    double absolutes = 0.0;
    std::size_t within = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = std::fabs(predicted[i] - measured[i]);
        squares += e * e;
        absolutes += e;
        if (e > s.maxError)
            s.maxError = e;
        if (e <= kWithin)
            ++within;
    }
    s.rmse = std::sqrt(squares / static_cast<double>(n));
    s.mae = absolutes / static_cast<double>(n);
    s.within = static_cast<double>(within) / static_cast<double>(n);
    return s;
}

std::vector<int> assignFolds(std::size_t rows, int folds, std::uint64_t seed)
{
    // std::shuffle and the standard distributions may differ between libraries; the engine
    // and this rejection step do not.
    std::mt19937_64 engine(seed);
    const auto below = [&engine](std::uint64_t n) {
        // The limit is a multiple of n, so each remainder is equally likely. Were the engine's
        // maximum 15 and n 6, the limit would be 12 and draws from 12 up would be repeated.
        const std::uint64_t limit = engine.max() - engine.max() % n;
        for (;;) {
            const std::uint64_t x = engine();
            if (x < limit)
                return x % n;
        }
    };
    std::vector<std::size_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i)
        order[i] = i;
    // Fisher-Yates from the end: place i - 1 swaps with one of the first i places, itself
    // included.
    for (std::size_t i = rows; i > 1; --i)
        std::swap(order[i - 1], order[below(i)]);
    std::vector<int> fold(rows);
    // Dealing 7 shuffled rows into 3 folds gives sizes 3, 2 and 2.
    for (std::size_t k = 0; k < rows; ++k)
        fold[order[k]] = static_cast<int>(k % static_cast<std::size_t>(folds));
    return fold;
}

std::vector<double> crossValidatedPredictions(const std::vector<int> &fold, int folds,
                                              const FitAndPredict &fitAndPredict, unsigned threads)
{
    std::vector<double> predicted(fold.size());
    std::atomic<int> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    // Each fold writes its own rows' predictions only.
    const auto work = [&] {
        // The atomic counter hands each fold to one thread, and a thread that finishes early takes
        // the next.
        for (int k = next++; k < folds; k = next++) {
            try {
                std::vector<std::size_t> training;
                std::vector<std::size_t> held;
                for (std::size_t i = 0; i < fold.size(); ++i)
                    (fold[i] == k ? held : training).push_back(i);
                // Happens when there are more folds than rows.
                if (held.empty())
                    continue;
                const std::vector<double> p = fitAndPredict(training, held);
                for (std::size_t j = 0; j < held.size(); ++j)
                    predicted[held[j]] = p[j];
            } catch (...) {
                // An exception that left a thread would end the program, so the first is kept and
                // the other folds run on.
                const std::lock_guard<std::mutex> lock(failing);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread works too, so count - 1 threads are started; 0 threads counts as 1.
    const unsigned count = std::min(std::max(threads, 1u), static_cast<unsigned>(folds));
    for (unsigned t = 1; t < count; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    // Read without the lock, which is fine only after the joins.
    if (failure)
        std::rethrow_exception(failure);
    return predicted;
}

} // namespace velmora::fit
