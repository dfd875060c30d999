// SPDX-License-Identifier: Apache-2.0
#include "analysis/modification.h"

namespace velmora {
namespace {

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::uint16_t nameKey(std::size_t length, char initial)
{
    return static_cast<std::uint16_t>(length << 8 | static_cast<unsigned char>(lower(initial)));
}

// The length and initial of every name side by side: a lookup (one per bracket of a peptide)
// compares letters only where both agree.
struct NameKeys {
    std::size_t longest = 0;
    std::uint16_t key[kModifications.size()] = {};
    constexpr NameKeys()
    {
        for (std::size_t i = 0; i < kModifications.size(); ++i) {
            const std::string_view name = kModifications[i].name;
            longest = name.size() > longest ? name.size() : longest;
            key[i] = nameKey(name.size(), name[0]);
        }
    }
};

constexpr NameKeys kNameKeys;
static_assert(kNameKeys.longest < 256, "a name's length must fit its key");

} // namespace

const Modification *findModification(std::string_view name)
{
    if (name.empty() || name.size() > kNameKeys.longest)
        return nullptr;
    const std::uint16_t key = nameKey(name.size(), name[0]);
    for (std::size_t k = 0; k < kModifications.size(); ++k) {
        if (kNameKeys.key[k] != key)
            continue;
        const std::string_view candidate = kModifications[k].name;
        std::size_t i = 1;
        while (i < name.size() && lower(candidate[i]) == lower(name[i]))
            ++i;
        if (i == name.size())
            return &kModifications[k];
    }
    return nullptr;
}

const Modification *findUnimodAccession(int accession)
{
    for (const Modification &m : kModifications)
        if (m.unimod == accession)
            return &m;
    return nullptr;
}

} // namespace velmora
