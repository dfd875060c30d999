// SPDX-License-Identifier: Apache-2.0
#pragma once

// Peptides in ProForma 2.0 notation, the part of it that changes charge or mass: named or
// Unimod-numbered modifications on residues and termini, mass shifts, and fixed modifications
// (a `<[MOD]@X>` prefix or --fixed-mod). Everything else of the notation is refused with the
// place it starts at, never guessed at.

#include "analysis/modifiedcomposition.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

struct ProFormaPeptide {
    ModifiedComposition composition;
    std::int64_t residues = 0;
};

struct ProFormaError {
    std::size_t offset = 0; // where the offending text starts, in bytes from the text's start
    std::string message;
    // The text names a modification the table lacks: a front end may point at its list of them.
    bool unknownModification = false;
};

class ProFormaReader
{
public:
    explicit ProFormaReader(const FixedModifications &fixed = FixedModifications());

    // Letters of either case are residues, and B, J, O, X and Z are refused, having no mass in
    // the table; white space (line breaks of a FASTA record) is skipped. A mass shift where a
    // fixed modification sits is a second modification, and a total mass must stay above zero.
    // false: error says what and where, and peptide is not to be used.
    bool read(std::string_view text, ProFormaPeptide &peptide, ProFormaError &error);
    // The same into the parts of a peptide, wherever the caller keeps them.
    bool read(std::string_view text, ModifiedComposition &composition, std::int64_t &residues,
              ProFormaError &error);
    // Where the modifications that change the charge sit, into log at every read from now on.
    void logChanges(std::vector<ChargeChange> *log) { builder_.logChanges(log); }

private:
    FixedModifications fixed_;
    FixedModifications local_; // the run's plus a record's own prefix
    ModifiedCompositionBuilder builder_;
};

// "MOD@X[,Y...]" as --fixed-mod takes it: MOD a Unimod name or UNIMOD:n, each location a residue
// letter, N-term or C-term. Returns an empty string on success, else the reason.
std::string addFixedModification(std::string_view option, FixedModifications &fixed);
// Whether a message of addFixedModification is about a modification the table lacks.
bool isUnknownModification(std::string_view message);

// The modification table as the help text shows it, one line per modification and site kind.
std::string modificationTable();

} // namespace velmora
