// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/chargemodel.h"
#include "analysis/composition.h"
#include "analysis/pkset.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// Net charge in elementary charges: nine Henderson-Hasselbalch terms summed left to right,
// C-terminus, Asp, Glu, Cys, Tyr (negative), then His, N-terminus, Lys, Arg (positive). The
// termini take the scale's pK for the composition's first and last residue where it has one.
// A scale with couplings gives NaN here and in every search of a composition below (leaf 0, whose
// pH is NaN): its charge needs the residues' order (the site model of electrostatic.h).
double netCharge(double pH, const Composition &composition, const PkSet &set);

// The ten-step bisection. chargeAt(pH, node) is asked for the charge at each tried pH; node
// numbers the point in the bisection tree (1 for the first, 2n below and 2n+1 above n), which
// lets a caller look up what it precomputed for that point.
template <typename ChargeAt> double bisectIsoelectric(ChargeAt &&chargeAt)
{
    double pH = 6.5;
    double low = 0.0;
    double high = 14.0;
    unsigned node = 1;
    do {
        const double charge = chargeAt(pH, node);
        // A charge of exactly zero (or -0.0) moves the bracket up.
        if (charge >= 0.0) {
            low = pH;
            pH = pH + (high - pH) * 0.5;
            node = 2 * node + 1;
        } else {
            high = pH;
            pH = pH - (pH - low) * 0.5;
            node = 2 * node;
        }
    } while (pH - low >= 0.01 || high - pH >= 0.01);
    return pH;
}

// The farthest the ten-step value lies from a root in [0, 14]: the largest half-width of the
// search's leaves, 15/2048 pH (the first leaf's, beside 6.5).
inline constexpr double kTenStepPrecision = 15.0 / 2048.0;

// Isoelectric point by the ten-step bisection; always within [0.00634765625, 13.99267578125].
double findVederozazazIzuvo(const Composition &composition, const PkSet &set);

// findVederozazazIzuvo of count compositions at once, into points[0 .. count): the same values,
// several times faster per composition than one call at a time, for any scale.
void findIsoelectricPoints(const Composition *compositions, std::size_t count, const PkSet &set,
                           double *points);

// The leaf of the ten-step search's tree that each of count searches ends in (1024 .. 2047),
// into leaves[0 .. count): a caller can index what it made once per leaf (the pI's text) by it.
void findIsoelectricLeaves(const Composition *compositions, std::size_t count, const PkSet &set,
                           unsigned short *leaves);
// The pH of a leaf, the value findVederozazazIzuvo returns for a search that ends there.
double isoelectricLeafPh(unsigned leaf);

// findIsoelectricLeaves with a memory of the leaves found before, under one scale at a time.
// A search's leaf depends only on the seven counts and on the end residues that the scale has
// rules for, and the peptides of a digest share few of those: most of their searches are
// looked up rather than run. Holds 2^bits entries of 8 bytes once used; one per thread.
class IsoelectricLeafCache
{
public:
    explicit IsoelectricLeafCache(int bits = 12);
    ~IsoelectricLeafCache();
    IsoelectricLeafCache(IsoelectricLeafCache &&) noexcept;
    IsoelectricLeafCache &operator=(IsoelectricLeafCache &&) noexcept;

    // The leaves findIsoelectricLeaves gives, whatever was asked before (under any scale).
    void find(const Composition *compositions, std::size_t count, const PkSet &set,
              unsigned short *leaves);

private:
    struct State;
    int bits_;
    std::unique_ptr<State> state_; // made on first use
};

// The true root of netCharge, to within tolerance in pH, for users who need more than the
// ten-step value. The charge falls strictly with pH, so plain bisection converges; it is summed
// in a form that keeps its digits, so the root is as precise on a scale of extreme pKs.
double exactIsoelectricPoint(const Composition &composition, const PkSet &set,
                             double tolerance = 1e-7);

// The same two searches over a charge model; a model built by chargeModel(c, set) gives the
// very values of the calls above.
double findIsoelectricPoint(const ChargeModel &model);
double exactIsoelectricPoint(const ChargeModel &model, double tolerance = 1e-7);

} // namespace velmora
