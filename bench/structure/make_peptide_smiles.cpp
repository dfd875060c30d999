// SPDX-License-Identifier: Apache-2.0
// Writes structure_bench's peptides to standard output, one SMILES a line, for timing
// velmora-cli --input smiles on the same input: make_peptide_smiles [COUNT] > peptides.smi

#include "peptidesmiles.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    for (const std::string &smiles : peptideSmiles(count))
        std::printf("%s\n", smiles.c_str());
    return 0;
}
