// SPDX-License-Identifier: Apache-2.0
#pragma once

// A pK file holds one scale as text: '#' comments, blank lines and "key value" lines, the keys
// name, c_term, asp, glu, cys, tyr, his, n_term, lys, arg (all ten required, each once) and
// optional n_term.X / c_term.X for a residue letter X. Values are numbers from -5 to 20; the
// name is a plain word (letters, digits, '_') that no built-in scale has, in any case.
// The electrostatic model's terms are optional too: coupling.D (D = 0 .. 8 residues apart, 0 to
// 1 pH per charge) and map.PH (the pH map's shift at its knot PH = 3.5, 4, ... 10, -3 to 3).
// And neighbour shifts (pkset.h), shift.KIND.X, -2 to 2: KIND acid.before, acid.after,
// base.before, base.after (a side chain's pK by the residue before or after it), n_term (the
// alpha-amine's by the second residue), c_term (the alpha-carboxyl's by the second-last); X one
// of the twenty residue letters, end (no residue there) or other (any other residue letter).
// Any of them makes the scale electrostatic, and those not given are 0.
// What a fit used, optional and together: fitted.longest and fitted.median, the longest and the
// median length in residues of the sequences it was fitted to (FitBasis::ofLengths).

#include "analysis/ownedpkset.h"
#include "analysis/pkset.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct PkFile {
    std::optional<OwnedPkSet> scale; // empty when the file is not a valid pK file
    std::string error;               // then "FILE:LINE: what is wrong", one line
    int nameLine = 0;                // where the name stands, for messages about it
};

// The nine group pKs' keys, in PkSet::groupPks() order, as pK files and mod files name them.
inline constexpr std::array<std::string_view, 9> kGroupKeys = {
    "c_term", "asp", "glu", "cys", "tyr", "his", "n_term", "lys", "arg"};
// The range of a pK a file gives (a pK file's, a mod file's own groups').
inline constexpr double kLowestPk = -5.0;
inline constexpr double kHighestPk = 20.0;

// No pK file is larger; a reader may stop there.
inline constexpr std::size_t kLargestPkFile = std::size_t{1} << 20;

// file names the text in messages.
PkFile parsePkFile(std::string_view text, std::string_view file);

// The pK file of set: each comment as a '#' line, then every key in the order above, the
// terminal rules, then for an electrostatic scale every coupling and knot; numbers in their
// shortest form that reads back to the same double.
std::string formatPkFile(const PkSet &set, const std::vector<std::string> &comments = {});

// What --list-sets prints: a TSV row per scale, the name, the nine pKs in the pK file's key
// order, "yes" or "no" for terminal rules and what it was fitted to (fitBasisName); the header
// row names the columns.
std::string pkSetTable(const std::vector<const PkSet *> &sets, bool header);

// A number as a pK file holds it, the one syntax the programs' numeric options take too: decimal
// digits with an optional '-', fraction and exponent ("7", "-0.5", ".5", "1e-3"); no '+', no
// hexadecimal, no white space, nothing past the number, finite. Empty when text is none.
std::optional<double> parseNumber(std::string_view text);

// Why a scale's couplings or map cannot be used (electrostatic.h: couplingsContract and
// kMapSlopeFloor), in words that name the bound; empty when they can. A pK file is refused
// with these, at the line of the last key at fault (the later of a falling segment's two
// knots); the fit holds its terms inside them.
std::string couplingProblem(const std::array<double, kCouplingCount> &coupling);
std::string mapProblem(const ElectrostaticTerms &terms);

// The pK-file key of ElectrostaticTerms::shift[index] ("shift.acid.before.K"), and the index a
// key names (-1 for none).
std::string shiftKey(int index);
int shiftOfKey(std::string_view key);
// The bound on a neighbour shift's size that a pK file enforces: a neighbour that moves a pK
// by more than 2 makes a new group, not a neighbour.
inline constexpr double kLargestNeighbourShift = 2.0;

// A scale from its name and its pK file's keys with their values, as the packages take them:
// the pK file's own checks and words, an error without a file or line. Names and keys must be
// one word of printable characters, and the name is not one of the keys.
using PkPairs = std::vector<std::pair<std::string, double>>;
PkFile pkFileFromPairs(std::string_view name, const PkPairs &pairs);
// Every key of set's pK file but its name, with its value, in the file's order: what
// pkFileFromPairs reads back to the same scale (terminal rules, couplings, map, shifts).
PkPairs pkFilePairs(const PkSet &set);

// A name a loaded scale may have, ignoring clashes.
bool isPlainName(std::string_view name);

} // namespace velmora
