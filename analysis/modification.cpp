// SPDX-License-Identifier: Apache-2.0
#include "analysis/modification.h"

namespace velmora {
namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const Modification *findModification(std::string_view name)
{
    if (name.empty())
        return nullptr;
    const char initial = lower(name[0]);
    for (const Modification &m : kModifications) {
        if (m.name.size() != name.size() || lower(m.name[0]) != initial)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = lower(m.name[i]) == lower(name[i]);
        if (same)
            return &m;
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
