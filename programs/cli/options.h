// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "support/optionvalue.h"

#include "analysis/modifiedcomposition.h"
#include "analysis/ownedpkset.h"
#include "input/recordparser.h"
#include "rows/outputoptions.h"
#ifdef VELMORA_STRUCTURE
#include "structure/grouptable.h"
#endif

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::cli {

// A command line that cannot be run; the message is one line.
using UsageError = support::UsageError;

// A --pk-file that cannot be used; the message names the file and line, and needs no hint
// about the options.
class PkFileError : public UsageError
{
public:
    using UsageError::UsageError;
};

struct Options {
    rows::OutputOptions output;
    input::InputFormat input = input::InputFormat::Fasta;
    bool proforma = false;   // sequences in ProForma notation
    bool structures = false; // --input smiles: one structure a line
    bool groups = false;     // a column of the groups found, per scale
#ifdef VELMORA_STRUCTURE
    // The built-in rules with those of the --group-file options.
    std::shared_ptr<const structure::GroupTable> groupTable;
#endif
    FixedModifications fixedModifications;
    std::vector<std::string> files; // "-" is standard input
    unsigned threads = 1;
    std::string plot;       // SVG file name, empty for none
    std::string gel;        // SVG file name of the 2-D gel, empty for none
    std::size_t gelSet = 0; // index into output.sets of the set the gel shows
    bool help = false;
    bool version = false;
    bool listSets = false;
    const PkSet *showSet = nullptr; // --show-set: print this scale as a pK file
    // The scales of --pk-file, in their order; output.sets points into them.
    std::vector<std::shared_ptr<const OwnedPkSet>> pkFiles;
    std::vector<std::string> pkFileNames; // as given, so that no output replaces one
    // The --mod-file modifications, which findModification sees (useFileModifications).
    std::shared_ptr<FileModifications> modifications;
    std::vector<std::string> modFileNames;
};

// Throws UsageError.
Options parseOptions(int argc, char **argv);
std::string helpText();
std::string versionText();

} // namespace velmora::cli
