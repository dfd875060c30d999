// SPDX-License-Identifier: Apache-2.0
#pragma once

// A linear system whose row i holds columns first(i) .. last(i) only, both non-decreasing in i,
// with a symmetric pattern (column j in row i exactly when column i is in row j): the sites of
// a chain and the neighbours each couples to. Gaussian elimination without pivoting (the
// diagonal must dominate) fills nothing outside those columns, so each row keeps just them.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

class BandSolver
{
public:
    // n rows, row i from column span(i).first to span(i).second (asked in order); the values
    // are then set through row().
    template <typename Span> void shape(std::size_t n, Span &&span)
    {
        first_.resize(n);
        offset_.resize(n + 1);
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [from, to] = span(i);
            first_[i] = static_cast<std::int32_t>(from);
            offset_[i] = at;
            at += static_cast<std::size_t>(to - from + 1);
        }
        offset_[n] = at;
        a_.resize(at);
        inversePivot_.resize(n);
    }
    std::size_t size() const { return first_.size(); }
    std::size_t first(std::size_t i) const { return static_cast<std::size_t>(first_[i]); }
    std::size_t last(std::size_t i) const { return first(i) + (offset_[i + 1] - offset_[i]) - 1; }
    // Where row i starts among the entries, and how many there are: a caller may keep values
    // of its own in the same layout.
    std::size_t start(std::size_t i) const { return offset_[i]; }
    std::size_t entries() const { return a_.size(); }
    // Row i's stored columns, column j at row(i)[j - first(i)].
    double *row(std::size_t i) { return &a_[offset_[i]]; }
    const double *row(std::size_t i) const { return &a_[offset_[i]]; }

    // Factors the matrix in place and, for each of x and z that is given, solves A v = v in the
    // same pass.
    void factorAndSolve(double *x, double *z = nullptr);
    // Factors the matrix in place; false at the first pivot that is not positive (then the
    // factors are of no use). For a symmetric matrix: whether it is positive definite.
    bool factorPositive();
    // A v = v for each given, with the factors of the last factorAndSolve.
    void solve(double *x, double *z = nullptr) const;

private:
    // false at the first pivot not above 0 when Positive, which stops there.
    template <bool Both, bool Positive = false> bool eliminate(double *x, double *z);
    template <bool Both> void forward(double *x, double *z) const;
    template <bool Both> void backward(double *x, double *z) const;

    std::vector<double> a_;           // the rows, one after another
    std::vector<std::size_t> offset_; // where row i starts in a_; n + 1 entries
    std::vector<std::int32_t> first_; // row i's first column
    std::vector<double> inversePivot_;
};

} // namespace velmora
