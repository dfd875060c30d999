// SPDX-License-Identifier: Apache-2.0
#pragma once

// Generated measurements for the fit's tests: random peptides, their pIs under a known scale,
// Gaussian noise and a share of gross errors. No measured data set goes into these tests.

#include "fit/fitter.h"

#include <random>
#include <string>
#include <vector>

namespace velmora::fit::testing {

// A made-up truth inside the fit's bounds and away from every built-in scale, with terminal
// offsets of the size the Bjellqvist rules have.
inline TerminalScale syntheticTruth(bool terminalRules)
{
    TerminalScale t;
    t.pk = {3.35, 3.75, 4.35, 8.6, 10.2, 6.25, 7.85, 10.1, 12.2};
    if (terminalRules) {
        const std::pair<char, double> n[] = {{'A', 0.15}, {'M', -0.4}, {'S', -0.55},
                                             {'P', 0.7},  {'T', -0.6}, {'G', 0.3}};
        const std::pair<char, double> c[] = {{'D', 0.9}, {'E', 1.1}, {'K', -0.2}, {'R', -0.3}};
        for (const auto &[letter, offset] : n)
            t.nTerm[letterIndex(letter)] = t.pk[kNTerm] + offset;
        for (const auto &[letter, offset] : c)
            t.cTerm[letterIndex(letter)] = t.pk[kCTerm] + offset;
    }
    return t;
}

struct Synthetic {
    std::vector<std::string> sequences;
    std::vector<Observation> rows;
};

// Peptides of 6 to 30 residues drawn uniformly from the twenty standard letters; a share
// trypticShare ends in K or R, as a digest does.
inline Synthetic makeSynthetic(const TerminalScale &truth, std::size_t count, double noise,
                               double outlierShare, unsigned seed, double trypticShare = 0.5)
{
    static constexpr std::string_view kStandard = "ACDEFGHIKLMNPQRSTVWY";
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> length(6, 30);
    std::uniform_int_distribution<std::size_t> letter(0, kStandard.size() - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, noise);
    Synthetic s;
    for (std::size_t i = 0; i < count; ++i) {
        std::string seq;
        const int n = length(engine);
        for (int k = 0; k + 1 < n; ++k)
            seq += kStandard[letter(engine)];
        seq += unit(engine) < trypticShare ? (unit(engine) < 0.5 ? 'K' : 'R')
                                           : kStandard[letter(engine)];
        const Peptide p = *peptideFromSequence(seq);
        double pI = isoelectricPoint(truth, p) + gauss(engine);
        if (unit(engine) < outlierShare)
            pI += (unit(engine) < 0.5 ? -1.0 : 1.0) * (1.5 + 1.5 * unit(engine));
        s.sequences.push_back(seq);
        s.rows.push_back({p, pI});
    }
    return s;
}

} // namespace velmora::fit::testing
