// SPDX-License-Identifier: Apache-2.0
#pragma once

// A second implementation of the charge model for tests, written plainly from the published
// values and the formulas, sharing nothing with analysis/ but the language.

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace velmora::plain {

// C-terminus, Asp, Glu, Cys, Tyr, His, N-terminus, Lys, Arg.
struct Published {
    const char *name;
    double pk[9];
};

inline const Published kPublished[] = {
    {"EMBOSS", {3.6, 3.9, 4.1, 8.5, 10.1, 6.5, 8.6, 10.8, 12.5}},
    {"DTASelect", {3.1, 4.4, 4.4, 8.5, 10.0, 6.5, 8.0, 10.0, 12.0}},
    {"Solomon", {2.4, 3.9, 4.3, 8.3, 10.1, 6.0, 9.6, 10.5, 12.5}},
    {"Sillero", {3.2, 4.0, 4.5, 9.0, 10.0, 6.4, 8.2, 10.4, 12.0}},
    {"Rodwell", {3.1, 3.68, 4.25, 8.33, 10.07, 6.0, 8.0, 11.5, 11.5}},
    {"Patrickios", {4.2, 4.2, 4.2, 0, 0, 0, 11.2, 11.2, 11.2}},
    {"Wikipedia", {3.65, 3.9, 4.07, 8.18, 10.46, 6.04, 8.2, 10.54, 12.48}},
    {"IPC2_protein", {6.065, 3.766, 4.497, 7.89, 11.491, 5.492, 5.779, 9.247, 10.223}},
    {"IPC2_peptide", {2.977, 3.969, 4.504, 9.454, 9.153, 6.439, 7.947, 8.165, 11.493}},
    {"IPC_protein", {2.869, 3.872, 4.412, 7.555, 10.85, 5.637, 9.094, 9.052, 11.84}},
    {"IPC_peptide", {2.383, 3.887, 4.317, 8.297, 10.071, 6.018, 9.564, 10.517, 12.503}},
    {"Grimsley", {3.3, 3.5, 4.2, 6.8, 10.3, 6.6, 7.7, 10.5, 12.04}},
    {"Lehninger", {2.34, 3.86, 4.25, 8.33, 10.0, 6.0, 9.69, 10.5, 12.4}},
    {"Bjellqvist", {3.55, 4.05, 4.45, 9.0, 10.0, 5.98, 7.5, 10.0, 12.0}},
    {"Toseland", {3.19, 3.6, 4.29, 6.87, 9.61, 6.33, 8.71, 10.45, 12.0}},
    {"Thurlkill", {3.67, 3.67, 4.25, 8.55, 9.84, 6.54, 8.0, 10.4, 12.0}},
    {"Nozaki", {3.8, 4.0, 4.4, 9.5, 9.6, 6.3, 7.5, 10.4, 12.0}},
    {"Dawson", {3.2, 3.9, 4.3, 8.3, 10.1, 6.0, 8.2, 10.5, 12.0}},
};

// Bjellqvist's terminal pKs by the first and by the last residue.
inline const std::map<char, double> kBjellqvistN = {
    {'A', 7.59}, {'M', 7.0}, {'S', 6.93}, {'P', 8.36}, {'T', 6.82}, {'V', 7.44}, {'E', 7.7}};
inline const std::map<char, double> kBjellqvistC = {{'D', 4.55}, {'E', 4.75}};

inline const std::map<char, double> kNoRules;

// The plain model: the ionisable letters of the chain counted one by one, each group's
// Henderson-Hasselbalch term, summed in the order of the published columns.
struct Plain {
    double pk[9];
    int count[9] = {1, 0, 0, 0, 0, 0, 1, 0, 0};

    // nRules and cRules: terminal pKs by the first and by the last residue.
    Plain(const double (&pks)[9], const std::map<char, double> &nRules,
          const std::map<char, double> &cRules, const std::string &sequence)
    {
        std::memcpy(pk, pks, sizeof pk);
        const std::string letters = "DECYH KR"; // columns 1 .. 8, the N-terminus has none
        const std::string residues = "DECYHKRMFLVAGQNIWSTUP";
        char first = 0;
        char last = 0;
        for (const char c : sequence) {
            if (residues.find(c) == std::string::npos)
                continue;
            if (first == 0)
                first = c;
            last = c;
            const std::size_t column = letters.find(c);
            if (column != std::string::npos)
                ++count[column + 1];
        }
        if (nRules.count(first))
            pk[6] = nRules.at(first);
        if (cRules.count(last))
            pk[0] = cRules.at(last);
    }

    // A published scale; Bjellqvist's with its terminal rules.
    Plain(const Published &scale, const std::string &sequence)
        : Plain(scale.pk, std::string(scale.name) == "Bjellqvist" ? kBjellqvistN : kNoRules,
                std::string(scale.name) == "Bjellqvist" ? kBjellqvistC : kNoRules, sequence)
    {
    }

    double charge(double pH) const
    {
        double sum = 0;
        for (int g = 0; g < 9; ++g) {
            if (g < 5)
                sum += -count[g] / (1.0 + std::pow(10.0, pk[g] - pH));
            else
                sum += count[g] / (1.0 + std::pow(10.0, pH - pk[g]));
        }
        return sum;
    }

    double tenSteps() const
    {
        double pH = 6.5;
        double low = 0.0;
        double high = 14.0;
        for (int i = 0; i < 10; ++i) {
            if (charge(pH) >= 0) {
                low = pH;
                pH = (pH + high) / 2;
            } else {
                high = pH;
                pH = (low + pH) / 2;
            }
        }
        return pH;
    }

    double root() const
    {
        double low = -20.0;
        double high = 34.0;
        while (high - low > 1e-10) {
            const double mid = (low + high) / 2;
            (charge(mid) >= 0 ? low : high) = mid;
        }
        return (low + high) / 2;
    }
};

} // namespace velmora::plain
