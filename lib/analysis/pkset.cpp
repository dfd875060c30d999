// SPDX-License-Identifier: Apache-2.0
#include "analysis/pkset.h"

#include <cstring>
#include <string>

namespace velmora {
namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

char upper(char c)
{
    // Only a to z change, whatever the locale; other bytes must match exactly.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool TerminalPks::operator==(const TerminalPks &other) const
{
    if (present_ != other.present_)
        return false;
    // Values count only where the bit is set: erase() clears the bit but leaves the old pK in pk_.
    for (int i = 0; i < 26; ++i)
        if ((present_ >> i & 1u) != 0 && !sameBits(pk_[i], other.pk_[i]))
            return false;
    return true;
}

bool ElectrostaticTerms::operator==(const ElectrostaticTerms &other) const
{
    for (std::size_t d = 0; d < coupling.size(); ++d)
        if (!sameBits(coupling[d], other.coupling[d]))
            return false;
    for (std::size_t k = 0; k < map.size(); ++k)
        if (!sameBits(map[k], other.map[k]))
            return false;
    for (std::size_t i = 0; i < shift.size(); ++i)
        if (!sameBits(shift[i], other.shift[i]))
            return false;
    return true;
}

void PkSet::setGroupPks(const std::array<double, 9> &pks)
{
    // The order must stay that of groupPks() and kGroupKeys, or pKs land on the wrong groups.
    pkCTerminus = pks[0];
    pkAsp = pks[1];
    pkGlu = pks[2];
    pkCys = pks[3];
    pkTyr = pks[4];
    pkHis = pks[5];
    pkNTerminus = pks[6];
    pkLys = pks[7];
    pkArg = pks[8];
}

std::string_view fitBasisName(FitBasis::Kind kind)
{
    switch (kind) {
    case FitBasis::Kind::Table:
        return "published table";
    case FitBasis::Kind::Peptides:
        return "peptides";
    case FitBasis::Kind::Proteins:
        return "proteins";
    case FitBasis::Kind::Unstated:
        break;
    }
    return "not stated";
}

std::string fitBasisText(const FitBasis &basis)
{
    switch (basis.kind) {
    case FitBasis::Kind::Unstated:
        return {};
    case FitBasis::Kind::Table:
        return "From a published table.";
    case FitBasis::Kind::Peptides:
    case FitBasis::Kind::Proteins:
        break;
    }
    std::string text = "Fitted to " + std::string(fitBasisName(basis.kind));
    // With longest 0 the lengths are unknown and left out: kFitToProteins gives "Fitted to
    // proteins."
    if (basis.longest > 0)
        text += ": median " + std::to_string(basis.median) + ", longest " +
                std::to_string(basis.longest) + (basis.longest == 1 ? " residue" : " residues");
    return text + ".";
}

bool PkSet::sameValues(const PkSet &other) const
{
    const std::array<double, 9> mine = groupPks();
    const std::array<double, 9> theirs = other.groupPks();
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!sameBits(mine[i], theirs[i]))
            return false;
    if (hasElectrostatics() != other.hasElectrostatics())
        return false;
    // Both pointers are non-null here, as the check above returned if just one was. The terms are
    // compared, not the addresses, so separate copies can be equal.
    if (hasElectrostatics() && *electrostatic != *other.electrostatic)
        return false;
    return nTerminal == other.nTerminal && cTerminal == other.cTerminal;
}

const PkSet *findPkScale(std::string_view name)
{
    for (const PkSet &set : pkScales) {
        if (set.name.size() != name.size())
            continue;
        bool same = true;
        // The equal sizes checked above keep both indexes in range.
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = upper(name[i]) == upper(set.name[i]);
        // The pointer is into pkScales itself, so builtInRow() can turn it into a row.
        if (same)
            return &set;
    }
    return nullptr;
}

std::string pkScaleNames()
{
    std::string names;
    for (const PkSet &set : pkScales)
        names += (names.empty() ? "" : ", ") + std::string(set.name);
    return names;
}

std::string unknownPkScale(std::string_view shown)
{
    return "unknown pK set " + std::string(shown) + "; valid names: " + pkScaleNames();
}

} // namespace velmora
