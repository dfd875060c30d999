// SPDX-License-Identifier: Apache-2.0
#include "analysis/monoisotopic.h"

namespace velmora {
namespace {

struct Table {
    double mass[256] = {};
    constexpr Table()
    {
        for (const Residue &r : kMonoResidues)
            mass[static_cast<unsigned char>(r.letter)] = r.mass;
    }
};

constexpr Table kTable;

} // namespace

double monoisotopicResidueMass(unsigned char c)
{
    return kTable.mass[c];
}

double monoisotopicMass(std::string_view text)
{
    double mass = kMonoWaterMass;
    for (const char c : text) {
        const double m = kTable.mass[static_cast<unsigned char>(c)];
        if (m != 0.0)
            mass += m;
    }
    return mass;
}

} // namespace velmora
