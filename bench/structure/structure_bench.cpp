// SPDX-License-Identifier: Apache-2.0
// Structures per second: RDKit's SMILES parse as RDKit's default does it (stereochemistry
// perceived), the parse and sanitisation our reader does (stereochemistry left alone), the
// whole read (parse, groups, masses) and the read with the pI under one scale, on 1 and 15
// threads over 100,000 peptides of 6 to 30 residues.

#include "peptidesmiles.h"
#include "structure/structure.h"

#include <GraphMol/MolOps.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <benchmark/benchmark.h>

#include <atomic>

namespace {

const std::vector<std::string> &peptides()
{
    static const std::vector<std::string> all = peptideSmiles(100000);
    return all;
}

// Each thread takes the next SMILES of the one list: the threads share the work of a pass.
template <typename Read> void readAll(benchmark::State &state, Read &&read)
{
    const std::vector<std::string> &all = peptides();
    static std::atomic<std::size_t> next{0};
    for (auto _ : state) {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed) % all.size();
        read(all[i]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RdkitParseDefault(benchmark::State &state)
{
    readAll(state, [](const std::string &smiles) {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles));
        benchmark::DoNotOptimize(mol.get());
    });
}

RDKit::SmilesParserParams unsanitised()
{
    RDKit::SmilesParserParams params;
    params.sanitize = false;
    params.removeHs = false;
    params.allowCXSMILES = false;
    params.parseName = false;
    return params;
}

// The grammar alone: atoms and bonds, no chemistry perceived.
void BM_RdkitParseOnly(benchmark::State &state)
{
    const RDKit::SmilesParserParams params = unsanitised();
    readAll(state, [&](const std::string &smiles) {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles, params));
        benchmark::DoNotOptimize(mol.get());
    });
}

void BM_RdkitParseSanitizeAll(benchmark::State &state)
{
    const RDKit::SmilesParserParams params = unsanitised();
    readAll(state, [&](const std::string &smiles) {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles, params));
        RDKit::MolOps::sanitizeMol(*mol);
        benchmark::DoNotOptimize(mol.get());
    });
}

// What StructureReader has RDKit do: the sanitising without conjugation and hybridisation.
void BM_RdkitParseAsRead(benchmark::State &state)
{
    const RDKit::SmilesParserParams params = unsanitised();
    readAll(state, [&](const std::string &smiles) {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles, params));
        unsigned failed = 0;
        RDKit::MolOps::sanitizeMol(*mol, failed,
                                   RDKit::MolOps::SANITIZE_ALL ^
                                       RDKit::MolOps::SANITIZE_SETCONJUGATION ^
                                       RDKit::MolOps::SANITIZE_SETHYBRIDIZATION);
        benchmark::DoNotOptimize(mol.get());
    });
}

void BM_StructureRead(benchmark::State &state)
{
    velmora::structure::StructureReader reader(velmora::structure::GroupTable::builtIn());
    velmora::structure::Structure s;
    readAll(state, [&](const std::string &smiles) {
        reader.read(smiles, s);
        benchmark::DoNotOptimize(s.groups.data());
    });
}

void BM_StructurePoint(benchmark::State &state)
{
    const auto table = velmora::structure::GroupTable::builtIn();
    velmora::structure::StructureReader reader(table);
    velmora::structure::Structure s;
    velmora::structure::StructureFigures figures;
    const std::vector<const velmora::PkSet *> sets = {&velmora::pkScales[0]};
    readAll(state, [&](const std::string &smiles) {
        reader.read(smiles, s);
        velmora::structure::computeFigures(s, *table, sets, {}, false, figures);
        benchmark::DoNotOptimize(figures.pI.data());
    });
}

} // namespace

BENCHMARK(BM_RdkitParseDefault)->Threads(1)->Threads(15)->UseRealTime();
BENCHMARK(BM_RdkitParseOnly)->Threads(1)->Threads(15)->UseRealTime();
BENCHMARK(BM_RdkitParseSanitizeAll)->Threads(1)->Threads(15)->UseRealTime();
BENCHMARK(BM_RdkitParseAsRead)->Threads(1)->Threads(15)->UseRealTime();
BENCHMARK(BM_StructureRead)->Threads(1)->Threads(15)->UseRealTime();
BENCHMARK(BM_StructurePoint)->Threads(1)->Threads(15)->UseRealTime();
BENCHMARK_MAIN();
