// SPDX-License-Identifier: Apache-2.0
#include "analysis/modfile.h"
#include "analysis/internal/keyvaluelines.h"
#include "analysis/internal/letters.h"

#include "analysis/composition.h"
#include "analysis/numbertext.h"
#include "analysis/pkfile.h"
#include "analysis/quotedtext.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace velmora {
namespace {

// No modification weighs more than a small protein (the message names the bound).
constexpr double kLargestDelta = 100000.0;
// Counted in bytes: a name of exactly 64 passes and one of 65 is refused. The message for a bad
// name quotes this constant, so the two stay in step.
constexpr std::size_t kLongestName = 64;
// Group indexes are bytes, kNoOwnPk the last.
constexpr std::size_t kMostFileGroups = kNoOwnPk - kOwnPkGroups.size();

// The ranges are spelled out in ASCII, so the locale plays no part and a byte outside them fails.
// Once a name has passed, parseModFile puts it into messages as it stands, without shownText.
bool isModName(std::string_view name)
{
    // Must come first: the next test reads name[0].
    if (name.empty() || name.size() > kLongestName)
        return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0]))
        return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

// The group a residue letter carries, or a terminus ('n', 'c') is.
Group groupAt(char where)
{
    // Case matters here: lower-case 'n' and 'c' are the termini, while upper-case 'N' and 'C' are
    // residue letters and go on to the side-chain lookup.
    if (where == 'n')
        return Group::NTerminus;
    if (where == 'c')
        return Group::CTerminus;
    return sideChainGroupOf(static_cast<unsigned char>(where));
}

// An 'acid' or 'base' line as read, sign -1 for acid and 1 for base. It gets its group index only
// after the whole file has passed its checks.
struct Added {
    double pK;
    int sign;
};

// One block as read, with the line of each key for messages.
struct Block {
    int line = 0;
    std::string name;
    std::string places; // 'n', 'c' and residue letters
    // This and the two lines for the masses are 0 until their key is read, so they also serve as
    // the "seen" flags. A mass of 0 is therefore a valid value, distinct from a missing one.
    int residuesLine = 0;
    double average = 0.0, mono = 0.0;
    int averageLine = 0, monoLine = 0;
    std::vector<std::pair<Group, int>> removes; // and its line
    std::vector<Added> adds;
};

} // namespace

// Returns an empty string on success, else one message that starts with the file's name. Reading
// and checking work on local blocks, and into is changed only after the last error return, so a
// refused file leaves the modifications of earlier files as they were.
std::string parseModFile(std::string_view text, std::string_view file, FileModifications &into)
{
    const std::string where(file);
    int line = 0;
    std::string error;
    // Keeps the message in error as well as returning it, so that once, which returns a bool, can
    // report through it and its caller can return error.
    const auto fail = [&](int at, const std::string &message) {
        error = where + ":" + std::to_string(at) + ": " + message;
        return error;
    };
    std::vector<Block> blocks;
    keyvalue::Lines lines(text);
    std::vector<std::string_view> parts;
    while (lines.next(parts)) {
        line = lines.line();
        const std::string key(parts[0]);
        if (parts.size() == 1)
            return fail(line, "'" + shownText(key) + "' has no value; lines are 'key value'");
        if (key != "residues" && parts.size() > 2)
            return fail(line, "more than one value after '" + shownText(key) +
                                  "'; lines are 'key value'");
        const std::string_view value = parts[1];
        if (key == "name") {
            if (!isModName(value))
                return fail(line, "name '" + shownText(value) +
                                      "' is not a word of letters, digits, '_', '-' and '.' "
                                      "starting with a letter, at most " +
                                      std::to_string(kLongestName) + " long");
            if (findBuiltInModification(value))
                return fail(line, "name '" + std::string(value) +
                                      "' is a built-in modification's; give it another");
            // Names are compared without regard to case, within this file and then against earlier
            // ones, so 'Abc' and 'abc' cannot both exist.
            for (const Block &b : blocks)
                if (sameIgnoringCase(b.name, value))
                    return fail(line, "name '" + std::string(value) + "' is taken (line " +
                                          std::to_string(b.line) + ")");
            for (const Modification &m : into.list)
                if (sameIgnoringCase(m.name, value))
                    return fail(line, "name '" + std::string(value) +
                                          "' is taken by an earlier mod file");
            // A 'name' line opens a block, and the keys after it belong to that block until the
            // next 'name'.
            blocks.emplace_back();
            blocks.back().line = line;
            blocks.back().name = std::string(value);
            continue;
        }
        if (blocks.empty())
            return fail(line, "'" + shownText(key) +
                                  "' before any 'name'; each modification starts with its name");
        Block &b = blocks.back();
        // Takes the line field of a key: nonzero means the key was given before in this block,
        // otherwise the current line is recorded.
        const auto once = [&](int &seen) {
            if (seen != 0) {
                fail(line, "'" + key + "' is given again for '" + b.name + "' (first on line " +
                               std::to_string(seen) + ")");
                return false;
            }
            seen = line;
            return true;
        };
        if (key == "residues") {
            if (!once(b.residuesLine))
                return error;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                std::string_view word = parts[i];
                // Drops one trailing comma so that 'N-term,' still matches the terminus names
                // below. Commas inside a word are skipped later: 'S,T,' gives the places 'ST'.
                if (!word.empty() && word.back() == ',')
                    word.remove_suffix(1);
                std::string places;
                if (sameIgnoringCase(word, "N-term")) {
                    places = "n";
                } else if (sameIgnoringCase(word, "C-term")) {
                    places = "c";
                } else {
                    for (const char c : word) {
                        if (c == ',')
                            continue;
                        if (!isResidue(c))
                            return fail(line, "'" + shownText(word) +
                                                  "' is not residue letters (upper case), "
                                                  "N-term or C-term");
                        places += c;
                    }
                }
                // Each place is added before the next is tested, so a repeat is caught within one
                // word ('SS') as well as across words.
                for (const char c : places) {
                    if (b.places.find(c) != std::string::npos)
                        return fail(line, "a place is given twice in 'residues'");
                    b.places += c;
                }
            }
            // Reached by a value of commas alone, which passes the test for a missing value yet
            // names no place.
            if (b.places.empty())
                return fail(line, "'residues' names no residue");
            // The limit is the size of the sites array itself; the filling loop at the end relies
            // on this check to stay within it.
            if (b.places.size() > std::tuple_size_v<decltype(Modification::sites)>)
                return fail(line,
                            "a modification sits on at most " +
                                std::to_string(std::tuple_size_v<decltype(Modification::sites)>) +
                                " kinds of place; give another name for the rest");
            continue;
        }
        if (key == "average" || key == "mono") {
            const std::optional<double> number = parseNumber(value);
            if (!number || std::fabs(*number) > kLargestDelta)
                return fail(line, "'" + shownText(value) +
                                      "' is not a mass change from -100000 to 100000 Da");
            if (!once(key == "average" ? b.averageLine : b.monoLine))
                return error;
            (key == "average" ? b.average : b.mono) = *number;
            continue;
        }
        if (key == "removes") {
            Group group = Group::None;
            // The position of a key in kGroupKeys is taken as the Group's value, so the table must
            // keep the order of the enum.
            for (std::size_t g = 0; g < kGroupKeys.size(); ++g)
                if (value == kGroupKeys[g])
                    group = static_cast<Group>(g);
            if (group == Group::None)
                return fail(line, "'" + shownText(value) +
                                      "' is no group; removes takes c_term, asp, glu, cys, tyr, "
                                      "his, n_term, lys or arg");
            for (const auto &[g, seen] : b.removes)
                if (g == group)
                    return fail(line, "'removes " + std::string(value) +
                                          "' is given again (first on line " +
                                          std::to_string(seen) + ")");
            b.removes.emplace_back(group, line);
            continue;
        }
        if (key == "acid" || key == "base") {
            const std::optional<double> pK = parseNumber(value);
            if (!pK || *pK < kLowestPk || *pK > kHighestPk)
                return fail(line, "'" + shownText(value) + "' is not a pK from " +
                                      shortestText(kLowestPk) + " to " + shortestText(kHighestPk));
            // Two is what a site's adds array holds. The same pK may be given twice: both entries
            // then share one group index.
            if (b.adds.size() == 2)
                return fail(line, "a modification brings at most 2 groups");
            b.adds.push_back({*pK, key == "acid" ? -1 : 1});
            continue;
        }
        return fail(line, "unknown key '" + shownText(key) +
                              "'; the keys are name, residues, average, mono, removes, acid "
                              "and base");
    }
    if (blocks.empty())
        return error = where + ": holds no modification (each starts with a 'name' line)";
    // Checked only now because the keys of a block may come in any order: 'removes' can stand
    // before the 'residues' it is checked against.
    for (const Block &b : blocks) {
        const char *missing = b.residuesLine == 0  ? "residues"
                              : b.averageLine == 0 ? "average"
                              : b.monoLine == 0    ? "mono"
                                                   : nullptr;
        if (missing)
            return fail(b.line, "'" + b.name + "' has no '" + missing + "'");
        // One place that carries the group is enough. With residues 'KS', 'removes lys' is
        // accepted for the sake of K.
        for (const auto &[g, seen] : b.removes) {
            bool somewhere = false;
            for (const char c : b.places)
                somewhere = somewhere || groupAt(c) == g;
            if (!somewhere)
                return fail(seen, "'" + b.name + "' sits on no place that carries " +
                                      std::string(kGroupKeys[static_cast<std::size_t>(g)]));
        }
    }

    // All is well: find the groups, sharing those of the same pK and sign, then add.
    std::vector<OwnPkGroup> groups = into.groups;
    std::vector<std::array<AddedGroup, 2>> adds(blocks.size());
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        for (std::size_t i = 0; i < blocks[j].adds.size(); ++i) {
            const Added &a = blocks[j].adds[i];
            // One index covers two tables: values below kOwnPkGroups.size() are built-in groups,
            // those from there up are groups from mod files, and kNoOwnPk means not found yet.
            std::size_t index = kNoOwnPk;
            // Only acids are matched against the built-in groups; a base of the same pK goes on to
            // the file groups. The comparison is exact, so 4.0 and 4.00 share a group but 4.01
            // gets its own.
            for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k)
                if (a.sign < 0 && kOwnPkGroups[k].pK == a.pK)
                    index = k;
            for (std::size_t k = 0; index == kNoOwnPk && k < groups.size(); ++k)
                if (groups[k].pK == a.pK && groups[k].sign == a.sign)
                    index = kOwnPkGroups.size() + k;
            if (index == kNoOwnPk) {
                // Groups of earlier files count too. At the limit the highest index is kNoOwnPk -
                // 1, so it fits the byte and never equals the "none" value.
                if (groups.size() == kMostFileGroups)
                    return error = where + ": more than " + std::to_string(kMostFileGroups) +
                                   " groups of distinct pKs";
                groups.push_back({a.pK, a.sign < 0 ? "acid" : "base", a.sign});
                index = kOwnPkGroups.size() + groups.size() - 1;
            }
            adds[j][i] = AddedGroup{Group::None, static_cast<std::uint8_t>(index)};
        }
    }
    // New groups were only appended to the copy, so the indexes held by modifications from earlier
    // files still point at the same groups.
    into.groups = std::move(groups);
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        const Block &b = blocks[j];
        into.text.push_back(b.name); // a deque: the view below stays put
        Modification m{into.text.back(), 0, b.average, b.mono, {}, 0};
        for (const char c : b.places) {
            // siteCount is both the next free slot and the running count.
            ModificationSite &site = m.sites[static_cast<std::size_t>(m.siteCount++)];
            site.where = c;
            int removed = 0;
            // A place loses only the group it carries itself. groupAt gives one group per place
            // and repeated 'removes' were refused, so at most one slot is filled.
            for (const auto &[g, seen] : b.removes)
                if (groupAt(c) == g && removed < 2)
                    site.removes[removed++] = g;
            // What a modification brings is the same at each of its places, unlike what it
            // removes.
            site.adds[0] = adds[j][0];
            site.adds[1] = adds[j][1];
        }
        into.list.push_back(m);
    }
    return {};
}

} // namespace velmora
