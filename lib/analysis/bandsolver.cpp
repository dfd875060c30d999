// SPDX-License-Identifier: Apache-2.0
#include "analysis/internal/bandsolver.h"

#include <algorithm>

namespace velmora {

template <bool Both, bool Positive> bool BandSolver::eliminate(double *x, double *z)
{
    // Row i < k has a column k exactly when k <= last(i): the rows below pivot k that it
    // reaches are k + 1 .. last(k), and each holds the pivot row's columns k + 1 .. last(k).
    const std::size_t n = size();
    for (std::size_t k = 0; k < n; ++k) {
        const double *pivotRow = row(k); // column j at pivotRow[j - first(k)]
        const std::size_t pk = k - first(k);
        if (Positive && !(pivotRow[pk] > 0.0))
            return false;
        const double inverse = 1.0 / pivotRow[pk];
        inversePivot_[k] = inverse;
        const std::size_t end = last(k);
        const double xk = x ? x[k] : 0.0;
        const double zk = Both ? z[k] : 0.0;
        for (std::size_t i = k + 1; i <= end; ++i) {
            double *r = row(i) + (k - first(i)); // column j at r[j - k]
            const double f = r[0] * inverse;
            r[0] = f; // the multiplier, kept for solve()
            for (std::size_t j = 1; j <= end - k; ++j)
                r[j] -= f * pivotRow[pk + j];
            if (x)
                x[i] -= f * xk;
            if (Both)
                z[i] -= f * zk;
        }
    }
    return true;
}

template <bool Both> void BandSolver::forward(double *x, double *z) const
{
    const std::size_t n = size();
    for (std::size_t i = 1; i < n; ++i) {
        const double *r = row(i);
        const std::size_t from = first(i);
        double sx = x[i];
        double sz = Both ? z[i] : 0.0;
        for (std::size_t k = from; k < i; ++k) {
            sx -= r[k - from] * x[k];
            if (Both)
                sz -= r[k - from] * z[k];
        }
        x[i] = sx;
        if (Both)
            z[i] = sz;
    }
}

template <bool Both> void BandSolver::backward(double *x, double *z) const
{
    for (std::size_t i = size(); i-- > 0;) {
        const double *r = row(i) + (i - first(i)); // column j at r[j - i]
        const std::size_t end = last(i);
        double sx = x[i];
        double sz = Both ? z[i] : 0.0;
        for (std::size_t j = i + 1; j <= end; ++j) {
            sx -= r[j - i] * x[j];
            if (Both)
                sz -= r[j - i] * z[j];
        }
        x[i] = sx * inversePivot_[i];
        if (Both)
            z[i] = sz * inversePivot_[i];
    }
}

void BandSolver::factorAndSolve(double *x, double *z)
{
    if (x && z) {
        eliminate<true>(x, z);
        backward<true>(x, z);
    } else {
        eliminate<false>(x ? x : z, nullptr);
        if (x || z)
            backward<false>(x ? x : z, nullptr);
    }
}

bool BandSolver::factorPositive()
{
    return eliminate<false, true>(nullptr, nullptr);
}

void BandSolver::solve(double *x, double *z) const
{
    if (x && z) {
        forward<true>(x, z);
        backward<true>(x, z);
    } else if (x || z) {
        forward<false>(x ? x : z, nullptr);
        backward<false>(x ? x : z, nullptr);
    }
}

} // namespace velmora
