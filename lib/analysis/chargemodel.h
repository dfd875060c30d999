// SPDX-License-Identifier: Apache-2.0
#pragma once

// The charge model as a flat list of ionisable groups plus a permanent charge. Built from a
// composition and a scale it holds the nine groups of netCharge in netCharge's order, so that
// it gives netCharge's very numbers; a modified chain can then remove groups (a blocked
// terminus), add its own (a phosphate) or carry a fixed charge (a quaternary amine).

#include "analysis/composition.h"
#include "analysis/pkset.h"

#include <vector>

namespace velmora {

struct IonisableGroup {
    double pk;
    double count; // how many the chain carries
    // -1 for an acid (charged when it has lost its proton), +1 for a base (charged while it
    // holds one).
    int sign;
};

struct ChargeModel {
    std::vector<IonisableGroup> groups; // summed in this order
    double permanentCharge = 0.0;       // added after the groups
    // Made from a scale with couplings, whose charge no list of groups holds (the site model
    // of electrostatic.h is its route): its charge and points are NaN.
    bool coupled = false;
};

// The pKs of the termini of this composition under this scale, terminal rules applied.
inline double nTerminalPk(const Composition &c, const PkSet &set)
{
    return set.nTerminal.pkOf(c.first, set.pkNTerminus);
}
inline double cTerminalPk(const Composition &c, const PkSet &set)
{
    return set.cTerminal.pkOf(c.last, set.pkCTerminus);
}

// C-terminus, Asp, Glu, Cys, Tyr, His, N-terminus, Lys, Arg, every one present even where its
// count is 0. The functions of a composition and a scale (here, isoelectric.h and
// modifiedcomposition.h) give NaN, or leaf 0, for a scale with couplings: a composition does not
// say where its residues sit, and the plain figure of such a scale is no figure of it.
ChargeModel chargeModel(const Composition &composition, const PkSet &set);

// Each group's Henderson-Hasselbalch term, sign * count / (1 + 10^(sign * (pk - pH))), summed in
// list order, then the permanent charge.
double netCharge(double pH, const ChargeModel &model);

// Whether the charge changes sign somewhere: the bases and a positive permanent charge outweigh
// it at low pH, the acids a negative one at high pH. Without, there is no isoelectric point.
bool hasIsoelectricPoint(const ChargeModel &model);

} // namespace velmora
