// SPDX-License-Identifier: Apache-2.0
#include "analysis/modification.h"
#include "analysis/internal/letters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora {
namespace {

constexpr std::uint16_t nameKey(std::size_t length, char initial)
{
    return static_cast<std::uint16_t>(length << 8 |
                                      static_cast<unsigned char>(lowerAscii(initial)));
}

constexpr std::size_t kNameWords = 2; // eight bytes a word: names up to 16 letters

// Each name in lower case, eight bytes a word, with a mask that sets the case bit of its letters
// only: a byte of the text matches when, with the mask, it is the name's byte.
struct NameKeys {
    std::size_t longest = 0;
    std::uint16_t key[kModifications.size()] = {};
    std::uint64_t word[kModifications.size()][kNameWords] = {};
    std::uint64_t caseBit[kModifications.size()][kNameWords] = {};
    constexpr NameKeys()
    {
        for (std::size_t i = 0; i < kModifications.size(); ++i) {
            const std::string_view name = kModifications[i].name;
            longest = name.size() > longest ? name.size() : longest;
            key[i] = nameKey(name.size(), name[0]);
            for (std::size_t j = 0; j < name.size() && j < 8 * kNameWords; ++j) {
                const char c = lowerAscii(name[j]);
                const unsigned shift = 8 * (j % 8);
                word[i][j / 8] |= std::uint64_t{static_cast<unsigned char>(c)} << shift;
                if (c >= 'a' && c <= 'z')
                    caseBit[i][j / 8] |= std::uint64_t{0x20} << shift;
            }
        }
    }
};

constexpr NameKeys kNameKeys;
static_assert(kNameKeys.longest <= 8 * kNameWords, "a name must fit its words");

// Bytes from p on, at most eight, zero-padded, the first in the lowest bits as the table has it.
std::uint64_t wordAt(const char *p, std::size_t n)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, p, n < 8 ? n : 8);
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

} // namespace

namespace {
const FileModifications *gFileModifications = nullptr;
} // namespace

void useFileModifications(const FileModifications *modifications)
{
    gFileModifications = modifications;
}

const FileModifications *fileModifications()
{
    return gFileModifications;
}

const OwnPkGroup &ownPkGroup(std::uint8_t index)
{
    if (index < kOwnPkGroups.size())
        return kOwnPkGroups[index];
    return gFileModifications->groups[index - kOwnPkGroups.size()];
}

const Modification *findModification(std::string_view name)
{
    if (const Modification *m = findBuiltInModification(name))
        return m;
    if (gFileModifications)
        for (const Modification &m : gFileModifications->list)
            if (sameIgnoringCase(m.name, name))
                return &m;
    return nullptr;
}

const Modification *findBuiltInModification(std::string_view name)
{
    if (name.empty() || name.size() > kNameKeys.longest)
        return nullptr;
    const std::uint16_t key = nameKey(name.size(), name[0]);
    std::uint64_t text[kNameWords] = {};
    for (std::size_t w = 0; 8 * w < name.size(); ++w)
        text[w] = wordAt(name.data() + 8 * w, name.size() - 8 * w);
    for (std::size_t k = 0; k < kModifications.size(); ++k) {
        if (kNameKeys.key[k] != key)
            continue;
        bool same = true;
        for (std::size_t w = 0; w < kNameWords; ++w)
            same = same && (text[w] | kNameKeys.caseBit[k][w]) == kNameKeys.word[k][w];
        if (same)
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
