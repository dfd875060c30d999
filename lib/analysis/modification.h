// SPDX-License-Identifier: Apache-2.0
#pragma once

// The modifications the charge model understands, as data: where each may sit, which of the
// model's groups it takes away, which groups it brings, and its mass. The help text (and so the
// man page) prints this table, and the tests read it, so a new modification is one row.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The nine groups of the charge model, in PkSet order.
enum class Group : std::uint8_t { CTerminus, Asp, Glu, Cys, Tyr, His, NTerminus, Lys, Arg, None };

// The group a residue's side chain carries, None for a residue without one (or no residue).
constexpr Group sideChainGroupOf(unsigned residue)
{
    switch (residue) {
    case 'D':
        return Group::Asp;
    case 'E':
        return Group::Glu;
    case 'C':
        return Group::Cys;
    case 'Y':
        return Group::Tyr;
    case 'H':
        return Group::His;
    case 'K':
        return Group::Lys;
    case 'R':
        return Group::Arg;
    default:
        return Group::None;
    }
}

// Groups with a pK of their own, whatever the scale: their reciprocals can be tabulated once.
struct OwnPkGroup {
    double pK;
    std::string_view what;
    int sign = -1; // -1 an acid, +1 a base
};

// Phosphate: the two acidic pKs of the ProMoST model (Halligan et al., Nucleic Acids Res. 2004,
// 32:W638-W644). The carboxyl of S-carboxymethylcysteine, -S-CH2-COOH: (methylthio)acetic acid,
// pK 3.66 at 25 C (CRC Handbook of Chemistry and Physics, dissociation constants of organic acids).
inline constexpr std::array<OwnPkGroup, 3> kOwnPkGroups = {{
    {1.2, "phosphate"},
    {6.5, "phosphate"},
    {3.66, "carboxyl"},
}};
inline constexpr std::uint8_t kPhosphate1 = 0;
inline constexpr std::uint8_t kPhosphate2 = 1;
inline constexpr std::uint8_t kThioacetic = 2;
inline constexpr std::uint8_t kNoOwnPk = 0xFF;

// A group a modification brings. Every group added so far is acidic; `like` borrows the scale's
// pK for one of the model's groups (deamidation makes Asp out of Asn), else ownPk indexes
// kOwnPkGroups.
struct AddedGroup {
    Group like = Group::None;
    std::uint8_t ownPk = kNoOwnPk;
};

// One kind of place a modification may sit, and what it does there.
struct ModificationSite {
    char where;            // a residue letter, 'n' for the N-terminus, 'c' for the C-terminus
    char firstResidue = 0; // for an N-terminal site: the residue it needs at the start
    Group removes[2] = {Group::None, Group::None};
    AddedGroup adds[2] = {};
    std::int8_t permanentCharge = 0;
};

struct Modification {
    std::string_view name; // Unimod's PSI-MS name
    int unimod;            // Unimod accession
    double averageDelta;   // Unimod, Da
    double monoDelta;      // Unimod, Da
    std::array<ModificationSite, 5> sites;
    int siteCount;

    const ModificationSite *siteFor(char where) const
    {
        for (int i = 0; i < siteCount; ++i)
            if (sites[i].where == where)
                return &sites[i];
        return nullptr;
    }
};

namespace detail {
constexpr ModificationSite site(char where, char first, Group r0, Group r1, AddedGroup a0,
                                AddedGroup a1, std::int8_t charge)
{
    ModificationSite s{};
    s.where = where;
    s.firstResidue = first;
    s.removes[0] = r0;
    s.removes[1] = r1;
    s.adds[0] = a0;
    s.adds[1] = a1;
    s.permanentCharge = charge;
    return s;
}
constexpr AddedGroup own(std::uint8_t pk)
{
    return AddedGroup{Group::None, pk};
}
constexpr AddedGroup like(Group group)
{
    return AddedGroup{group, kNoOwnPk};
}
constexpr ModificationSite keeps(char where)
{
    return site(where, 0, Group::None, Group::None, {}, {}, 0);
}
constexpr ModificationSite removes(char where, Group group, std::int8_t charge = 0)
{
    return site(where, 0, group, Group::None, {}, {}, charge);
}
constexpr ModificationSite phosphate(char where, Group removed = Group::None)
{
    return site(where, 0, removed, Group::None, own(kPhosphate1), own(kPhosphate2), 0);
}
constexpr ModificationSite becomesAcid(char where, Group group)
{
    return site(where, 0, Group::None, Group::None, like(group), {}, 0);
}
} // namespace detail

// Deltas are Unimod's (unimod.org), accession by accession. Chemistry per site:
// - an acylated or carbamylated amine (Acetyl, Carbamyl, TMT6plex, iTRAQ4plex) is an amide and
//   no longer takes a proton;
// - mono- and dimethylated lysine and arginine stay basic (the scale's pK is kept), while
//   trimethyllysine is a quaternary ammonium, charged at every pH;
// - a methyl ester of Asp, Glu or the C-terminus, or the C-terminal amide, no longer ionises;
// - pyroglutamate closes the N-terminal amine into a lactam (from Glu, its side chain too);
// - deamidated Asn and Gln are Asp and Glu; deamidated (citrullinated) Arg is neutral;
// - an alkylated cysteine has no thiol left; a phosphate on Tyr replaces the phenol's proton.
// clang-format off
inline constexpr std::array<Modification, 15> kModifications = {{
    {"Acetyl", 1, 42.0367, 42.010565,
     {detail::removes('n', Group::NTerminus), detail::removes('K', Group::Lys)}, 2},
    {"Amidated", 2, -0.9848, -0.984016, {detail::removes('c', Group::CTerminus)}, 1},
    {"Carbamidomethyl", 4, 57.0513, 57.021464, {detail::removes('C', Group::Cys)}, 1},
    {"Carbamyl", 5, 43.0247, 43.005814,
     {detail::removes('n', Group::NTerminus), detail::removes('K', Group::Lys)}, 2},
    {"Carboxymethyl", 6, 58.0361, 58.005479,
     {detail::site('C', 0, Group::Cys, Group::None, detail::own(kThioacetic), {}, 0)}, 1},
    {"Deamidated", 7, 0.9848, 0.984016,
     {detail::becomesAcid('N', Group::Asp), detail::becomesAcid('Q', Group::Glu),
      detail::removes('R', Group::Arg)}, 3},
    {"Phospho", 21, 79.9799, 79.966331,
     {detail::phosphate('S'), detail::phosphate('T'), detail::phosphate('Y', Group::Tyr)}, 3},
    {"Glu->pyro-Glu", 27, -18.0153, -18.010565,
     {detail::site('n', 'E', Group::NTerminus, Group::Glu, {}, {}, 0)}, 1},
    {"Gln->pyro-Glu", 28, -17.0305, -17.026549,
     {detail::site('n', 'Q', Group::NTerminus, Group::None, {}, {}, 0)}, 1},
    {"Methyl", 34, 14.0266, 14.01565,
     {detail::keeps('K'), detail::keeps('R'), detail::removes('D', Group::Asp),
      detail::removes('E', Group::Glu), detail::removes('c', Group::CTerminus)}, 5},
    {"Oxidation", 35, 15.9994, 15.994915,
     {detail::keeps('M'), detail::keeps('W'), detail::keeps('P')}, 3},
    {"Dimethyl", 36, 28.0532, 28.0313,
     {detail::keeps('n'), detail::keeps('K'), detail::keeps('R')}, 3},
    {"Trimethyl", 37, 42.0797, 42.04695, {detail::removes('K', Group::Lys, 1)}, 1},
    {"iTRAQ4plex", 214, 144.1544, 144.102063,
     {detail::removes('n', Group::NTerminus), detail::removes('K', Group::Lys)}, 2},
    {"TMT6plex", 737, 229.2634, 229.162932,
     {detail::removes('n', Group::NTerminus), detail::removes('K', Group::Lys)}, 2},
}};
// clang-format on

// Modifications read from a mod file (modfile.h). Their groups with a pK of their own that no
// built-in group has are numbered on from kOwnPkGroups (kOwnPkGroups.size() + i is groups[i]).
struct FileModifications {
    std::deque<Modification> list;
    std::vector<OwnPkGroup> groups;
    std::deque<std::string> text; // the names and group names the views above point into
};

// The file modifications findModification finds beside the table, nullptr for none. Set before
// any reading starts; the caller keeps them alive while they are in use.
void useFileModifications(const FileModifications *modifications);
const FileModifications *fileModifications();

// The group with its own pK that an AddedGroup's ownPk (not kNoOwnPk) names.
const OwnPkGroup &ownPkGroup(std::uint8_t index);

// Case-insensitive match on the whole name, the table's names first, then the file's; nullptr
// when none matches.
const Modification *findModification(std::string_view name);
// The table's only.
const Modification *findBuiltInModification(std::string_view name);
// nullptr when the accession is not in the table.
const Modification *findUnimodAccession(int accession);

} // namespace velmora
