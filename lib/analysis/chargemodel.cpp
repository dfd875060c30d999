// SPDX-License-Identifier: Apache-2.0
#include "analysis/chargemodel.h"

#include <cmath>

namespace velmora {

// Both termini enter with a count of 1.0 whatever the composition holds, so even one without
// residues yields a model with an acid and a base.
ChargeModel chargeModel(const Composition &c, const PkSet &s)
{
    ChargeModel model;
    model.groups = {
        {cTerminalPk(c, s), 1.0, -1},
        {s.pkAsp, static_cast<double>(c.countAsp), -1},
        {s.pkGlu, static_cast<double>(c.countGlu), -1},
        {s.pkCys, static_cast<double>(c.countCys), -1},
        {s.pkTyr, static_cast<double>(c.countTyr), -1},
        {s.pkHis, static_cast<double>(c.countHis), +1},
        {nTerminalPk(c, s), 1.0, +1},
        {s.pkLys, static_cast<double>(c.countLys), +1},
        {s.pkArg, static_cast<double>(c.countArg), +1},
    };
    model.coupled = s.hasElectrostatics();
    return model;
}

double netCharge(double pH, const ChargeModel &model)
{
    // The same operations as the nine-term sum: -n / (1 + 10^(pK - pH)) for an acid and
    // n / (1 + 10^(pH - pK)) for a base, and 0 + t1 is t1.
    double charge = 0.0;
    for (const IonisableGroup &g : model.groups) {
        // At pH equal to pk the power is 1 and half the count is charged: two Asp give -1. Far
        // from pk the power may overflow to infinity, which makes the term 0.
        if (g.sign < 0)
            charge += -g.count / (1.0 + std::pow(10.0, g.pk - pH));
        else
            charge += g.count / (1.0 + std::pow(10.0, pH - g.pk));
    }
    return model.coupled ? std::nan("") : charge + model.permanentCharge;
}

bool hasIsoelectricPoint(const ChargeModel &model)
{
    double acids = 0.0;
    double bases = 0.0;
    for (const IonisableGroup &g : model.groups)
        (g.sign < 0 ? acids : bases) += g.count;
    // These are the charge's limits at very low and very high pH. Both tests are strict because a
    // limit of 0 is approached but not crossed: one acid against a permanent charge of +1 gives 0
    // and so no point.
    return !model.coupled && bases + model.permanentCharge > 0.0 &&
           model.permanentCharge - acids < 0.0;
}

} // namespace velmora
