// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the ProForma reader. Input: one byte choosing the run's fixed
// modifications, then the peptide's text.
//
// Besides crashes and sanitizer reports it checks that a refusal points inside the text and
// says something, that what is read has counts the model can take, that the tabulated search
// gives the plain bisection's leaf, and that the reader refuses or reads the next text as a
// fresh reader would, whatever came before.

#include "analysis/isoelectric.h"
#include "analysis/proforma.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace velmora;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

FixedModifications fixedFor(std::uint8_t choice)
{
    FixedModifications fixed;
    if (choice & 1)
        check(addFixedModification("Carbamidomethyl@C", fixed).empty());
    if (choice & 2)
        check(addFixedModification("TMT6plex@K,N-term", fixed).empty());
    else if (choice & 4) // the N-terminus takes one of the two
        check(addFixedModification("Gln->pyro-Glu@N-term", fixed).empty());
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const FixedModifications fixed = fixedFor(data[0]);
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    static ProFormaReader used(FixedModifications{}); // carries whatever the last input left
    ProFormaReader reader(fixed);
    ProFormaPeptide peptide;
    ProFormaError error;
    const bool ok = reader.read(text, peptide, error);
    if (!ok) {
        check(error.offset <= text.size());
        check(!error.message.empty());
    } else {
        const ModifiedComposition &c = peptide.composition;
        check(peptide.residues >= 0);
        for (const int n : c.groups)
            check(n >= 0);
        check(c.groups[0] <= 1 && c.groups[6] <= 1);
        check(std::isfinite(c.mass) && std::isfinite(c.monoisotopicMass));
        if (peptide.residues > 0 && peptide.residues < 100000) {
            for (const PkSet *set : {&pkScales[0], &pkScales[12]}) {
                const unsigned leaf = findIsoelectricLeaf(c, *set);
                check(isoelectricLeafPh(leaf) == findIsoelectricPoint(chargeModel(c, *set)));
                check(std::isfinite(netCharge(7.0, c, *set)));
            }
        }
    }
    if (fixed.empty()) {
        ProFormaPeptide again;
        ProFormaError againError;
        check(used.read(text, again, againError) == ok);
        if (ok)
            check(again.composition.groups == peptide.composition.groups &&
                  again.composition.mass == peptide.composition.mass);
        else
            check(againError.offset == error.offset && againError.message == error.message);
    }
    return 0;
}
