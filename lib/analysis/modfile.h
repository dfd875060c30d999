// SPDX-License-Identifier: Apache-2.0
#pragma once

// A mod file adds modifications that ProForma and --fixed-mod may name. '#' comments, blank
// lines and "key value" lines; each `name` line starts a modification:
//   name      a word of letters, digits, '_', '-' and '.', starting with a letter, that no
//             built-in modification has nor another of the run's, in any case
//   residues  where it may sit: residue letters and N-term, C-term (at most five places)
//   average   the average mass change, Da
//   mono      the monoisotopic mass change, Da
//   removes   a group it takes away, by its pK-file key (c_term, asp, glu, cys, tyr, his,
//             n_term, lys, arg), at the residues that carry it; may be given for several
//   acid PK, base PK  a group it brings, with its own pK (at most two per modification)
// The first four are required. A brought acid with the pK of a built-in group of its own
// (phosphate's 1.2 and 6.5, the carboxymethyl carboxyl's 3.66) is that group.

#include "analysis/modification.h"

#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kLargestModFile = std::size_t{1} << 20;

// Adds the modifications of text to into; file names the text in messages. Returns "" on
// success, else "FILE:LINE: what is wrong" (or "FILE: ...") and leaves into as it was.
std::string parseModFile(std::string_view text, std::string_view file, FileModifications &into);

} // namespace velmora
