// SPDX-License-Identifier: Apache-2.0
#pragma once

// Residue composition and average mass of a one-letter sequence text.
//
// A residue is one upper-case letter of the residue table, wherever it stands; every other
// code unit is skipped. The mass is a running sum in text order, so two texts with the same
// letters in another order may differ in the last bit: callers that compare masses rely on that.

#include <cstdint>
#include <string_view>

namespace velmora {

inline constexpr double kWaterMass = 18.01524;

struct Composition {
    int total = 0;
    int countAsp = 0;
    int countGlu = 0;
    int countCys = 0;
    int countTyr = 0;
    int countHis = 0;
    int countLys = 0;
    int countArg = 0;
    double mass = kWaterMass;
    // The first and last residue letters, which terminal pKs depend on; 0 without residues.
    char first = 0;
    char last = 0;
};

struct Residue {
    char letter;
    double mass;
};

// Table order is the order in which every character is tested.
// clang-format off
inline constexpr Residue kResidues[21] = {
    {'D', 115.0886}, {'E', 129.1155}, {'C', 103.1388}, {'Y', 163.176},  {'H', 137.1411},
    {'K', 128.1741}, {'R', 156.1875}, {'M', 131.1926}, {'F', 147.1766}, {'L', 113.1594},
    {'V', 99.1326},  {'A', 71.0788},  {'G', 57.0519},  {'Q', 128.1307}, {'N', 114.1038},
    {'I', 113.1594}, {'W', 186.2132}, {'S', 87.0782},  {'T', 101.1051}, {'U', 141.05},
    {'P', 97.1167},
};
// clang-format on

// Scans a text that arrives in pieces (a file read in blocks, a record spread over lines) and
// gives the same figures as one computeComposition over the concatenated pieces.
class CompositionScanner
{
public:
    void add(std::basic_string_view<char> text);
    void add(std::basic_string_view<char16_t> text);

    // Residues seen so far; unlike Composition::total it does not wrap past INT_MAX.
    std::int64_t residues() const { return counts_[0]; }
    // Code units that are neither a residue nor ASCII white space (space, \t, \n, \v, \f, \r).
    std::int64_t skipped() const { return units_ - counts_[0] - counts_[8]; }
    Composition composition() const;

private:
    template <typename CharT> void scan(const CharT *p, const CharT *end);
    template <typename CharT> void findEnds(const CharT *begin, const CharT *end);

    std::int64_t counts_[9] = {}; // total, the seven tallies in Composition order, white space
    std::int64_t units_ = 0;
    double mass_ = kWaterMass;
    char first_ = 0;
    char last_ = 0;
};

template <typename CharT> Composition computeComposition(std::basic_string_view<CharT> text)
{
    CompositionScanner scanner;
    scanner.add(text);
    return scanner.composition();
}

} // namespace velmora
