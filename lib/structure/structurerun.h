// SPDX-License-Identifier: Apache-2.0
#pragma once

// A run over files of structures, one record a line: "SMILES", or "SMILES" then a tab or
// spaces and the record's name (the rest of the line). Rows in input order whatever the
// threads, in the row formats of sequences: id, atoms (heavy atoms), mass, mono_mass with
// --mono, a pI per scale, the charges at the --charge-at pHs, with groups a column per scale
// listing the groups found. A SMILES RDKit refuses gets NA and its reason, with file and line.

#include "rows/outputoptions.h"
#include "rows/rowoutput.h"
#include "structure/structure.h"
#include "text/diagnostics.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::structure {

struct StructureRunOptions {
    rows::OutputOptions output; // curve is not for structures
    bool groups = false;
    std::shared_ptr<const GroupTable> table;
};

// One line of structure input: the SMILES and its name (empty for none).
struct StructureLine {
    std::string_view smiles;
    std::string_view name;
};
// Blank (white space only) lines give false.
bool splitStructureLine(std::string_view line, StructureLine &out);

// The text of the groups column: "name pK" (or "name +1" for a permanent charge) for each
// listed group, joined by "; "; "" for none.
std::string groupsText(const Structure &structure, const GroupTable &table, const PkSet &set);

// The header and the rows of one run, in a format.
class StructureRows
{
public:
    explicit StructureRows(const StructureRunOptions &options);

    const std::vector<std::string> &columns() const { return columns_; }
    void writeHeader(std::string &out) const;
    // One record's row; structure null where RDKit refused it (every figure NA).
    void writeRow(std::string_view id, const Structure *structure, const StructureFigures &figures,
                  std::string &out) const;

private:
    const StructureRunOptions &options_;
    std::vector<std::string> columns_;
};

// A --group-file's rules over base's (the built-in table when null): nullptr, and error naming
// the file (and line), when it cannot be read or is wrong.
std::shared_ptr<const GroupTable> readGroupFile(const std::string &path, const GroupTable *base,
                                                std::string &error);

// Structures given one by one (a package's list), computed on threads threads; stop, where
// given, ends the work between structures (the figures are then not all there).
struct StructureBatch {
    std::vector<Structure> structures; // error set where RDKit refused one
    std::vector<StructureFigures> figures;
};
void computeStructures(const StructureRunOptions &options, const std::vector<std::string> &smiles,
                       unsigned threads, const std::atomic<bool> *stop, StructureBatch &out);
// Why a structure's pI is NA, for a note ("" where it has one): as velmora-cli says it.
std::string_view pointNote(const StructureFigures &figures);

// Reads the files ("-" for standard input), writes the rows to output and the messages to
// diagnostics, on threads threads. Returns 0, or 1 when some input was bad (a file, a
// record); output.failed() says whether every row arrived.
int runStructures(const StructureRunOptions &options, const std::vector<std::string> &files,
                  unsigned threads, text::Diagnostics &diagnostics, rows::RowOutput &output);

} // namespace velmora::structure
