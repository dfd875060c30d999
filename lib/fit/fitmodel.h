// SPDX-License-Identifier: Apache-2.0
#pragma once

// The charge model as the fit sees it: a peptide reduced to its group counts and its two end
// residues, and a pK scale with optional per-residue terminal pKs. The root comes with its
// sensitivity to every pK: at the root Q(pH, pK) = 0, so dpI/dpK_j = -(dQ/dpK_j) / (dQ/dpH),
// and both partials are sums of the same terms n ln10 f (1 - f), f being a group's charged
// fraction. Every sensitivity is therefore positive and they add up to one.

#include "analysis/electrostatic.h"
#include "analysis/modifiedcomposition.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::fit {

// The nine groups in pK-file order; the first five are acids, the last four bases.
enum Group : int { kCTerm, kAsp, kGlu, kCys, kTyr, kHis, kNTerm, kLys, kArg };
inline constexpr int kGroups = 9;
inline constexpr int kAcids = 5;

// The residue letters that can end a peptide, in the order of velmora's residue table.
inline constexpr std::string_view kLetters = "DECYHKRMFLVAGQNIWSTUP";
inline constexpr int kLetterCount = 21;

// Index of a residue letter in kLetters, or -1.
int letterIndex(char letter);

// Acidic groups that modifications bring with pKs of their own (kOwnPkGroups: phosphate,
// carboxymethyl): part of the charge, never fitted.
inline constexpr int kFixedGroups = 3;

struct Peptide {
    std::array<int, kGroups> count{}; // both termini count 1 unless a modification blocks one
    int first = 0;                    // kLetters index of the N-terminal residue
    int last = 0;                     // and of the C-terminal one
    std::array<int, kFixedGroups> fixedAcids{};
    int permanentCharge = 0;
    int residues = 0; // what a fit says it was fitted to (FitBasis)
    // Every group at its residue, termini included, for the electrostatic model; placed is
    // false where they could not be placed.
    std::vector<GroupSite> sites;
    bool placed = false;
};

// A plain one-letter sequence (residue letters only, nothing else); nullopt when it holds
// another character or no residue at all.
std::optional<Peptide> peptideFromSequence(std::string_view sequence);

// A peptide read with modifications; the composition must have residues and an isoelectric
// point. text and changes: its ProForma text and where its modifications change the charge
// (ProFormaReader::logChanges), for the places of its groups.
Peptide peptideFromModified(const ModifiedComposition &composition, std::string_view text = {},
                            const std::vector<ChargeChange> &changes = {});

struct TerminalScale {
    std::array<double, kGroups> pk{};
    // Per-residue pKs of the terminal groups; NaN where the group's value applies.
    std::array<double, kLetterCount> nTerm;
    std::array<double, kLetterCount> cTerm;

    // The electrostatic model's couplings, map and neighbour shifts, with electrostatic.
    bool electrostatic = false;
    ElectrostaticTerms terms;

    TerminalScale();
    bool hasTerminalRules() const;
    double nTermFor(int letter) const;
    double cTermFor(int letter) const;
};

// The nine pKs that apply to one peptide.
std::array<double, kGroups> peptidePks(const TerminalScale &scale, const Peptide &peptide);

// Net charge at pH.
double netCharge(const Peptide &peptide, const std::array<double, kGroups> &pk, double pH);

// The root of the net charge to about 1e-12 pH; with sensitivity, dpI/dpK of each group. A
// start near the root (the last root of a fit's previous step) saves steps.
double isoelectricPoint(const Peptide &peptide, const std::array<double, kGroups> &pk,
                        std::array<double, kGroups> *sensitivity = nullptr, double start = 7.0);

// The pI the scale predicts: the root of the net charge, for an electrostatic scale the root of
// the self-consistent charge through the map (NaN for a peptide that is not placed).
double isoelectricPoint(const TerminalScale &scale, const Peptide &peptide);

// The pK of every site of the peptide under the scale (pk as peptidePks gives), before the
// neighbour shifts.
void sitePks(const Peptide &peptide, const std::array<double, kGroups> &pk,
             std::vector<double> &out);

} // namespace velmora::fit
