// SPDX-License-Identifier: Apache-2.0
#pragma once

// The benchmark's peptides: 6 to 30 residues, each of the twenty equally likely, from a fixed
// seed, written as SMILES by RDKit's sequence-to-structure.

#include <GraphMol/FileParsers/SequenceParsers.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

inline std::vector<std::string> peptideSmiles(std::size_t count)
{
    std::mt19937_64 random(2027);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string sequence;
        const std::size_t length = 6 + random() % 25;
        for (std::size_t j = 0; j < length; ++j)
            sequence += "ACDEFGHIKLMNPQRSTVWY"[random() % 20];
        const std::unique_ptr<RDKit::RWMol> mol(RDKit::SequenceToMol(sequence));
        out.push_back(RDKit::MolToSmiles(*mol));
    }
    return out;
}
