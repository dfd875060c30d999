// SPDX-License-Identifier: Apache-2.0
#include "structure/grouptable.h"

#include "analysis/numbertext.h"
#include "structure/compiledtable.h"
#include "structure/rdkitlog.h"

#include <GraphMol/QueryAtom.h>
#include <GraphMol/SmilesParse/SmilesParse.h>

#include <cstddef>
#include <mutex>
#include <set>
#include <utility>

namespace velmora::structure {
namespace {

// Empty fields are kept, so "a", tab, tab, "b" gives three, and an empty line gives one empty
// field. The views point into line and live no longer than its text.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
        if (tab == std::string_view::npos)
            return fields;
        from = tab + 1;
    }
}

bool readKind(std::string_view text, GroupKind &kind)
{
    static constexpr std::pair<std::string_view, GroupKind> kKinds[] = {
        {"acid", GroupKind::Acid},   {"base", GroupKind::Base},       {"cation", GroupKind::Cation},
        {"anion", GroupKind::Anion}, {"neutral", GroupKind::Neutral},
    };
    for (const auto &[name, value] : kKinds) {
        if (text == name) {
            kind = value;
            return true;
        }
    }
    return false;
}

// Group::None falls on the base side here, so callers must rule it out first.
bool isAcid(Group g)
{
    return g == Group::CTerminus || g == Group::Asp || g == Group::Glu || g == Group::Cys ||
           g == Group::Tyr;
}

// "N-term", "C-term" (each optionally ":X" for the end residue X), the seven side chains.
bool readScaleGroup(std::string_view text, Group &group, char &residue)
{
    static constexpr std::pair<std::string_view, Group> kGroups[] = {
        {"C-term", Group::CTerminus}, {"Asp", Group::Asp}, {"Glu", Group::Glu},
        {"Cys", Group::Cys},          {"Tyr", Group::Tyr}, {"His", Group::His},
        {"N-term", Group::NTerminus}, {"Lys", Group::Lys}, {"Arg", Group::Arg},
    };
    residue = 0;
    // The suffixed form is exactly eight characters: "N-term:K" has its colon at index 6 and gives
    // residue K. Once the suffix is cut off, only the two termini are accepted, so "Asp" can't
    // carry a residue.
    if (text.size() == 8 && text[6] == ':') {
        residue = text[7];
        if (residue < 'A' || residue > 'Z')
            return false;
        text = text.substr(0, 6);
        if (text != "N-term" && text != "C-term")
            return false;
    }
    for (const auto &[name, value] : kGroups) {
        if (text == name) {
            group = value;
            return true;
        }
    }
    return false;
}

// Reads one pK per step, so "2.1;7.2" gives two. On false, pks may already hold the values before
// the bad one.
bool readPks(std::string_view text, std::vector<double> &pks)
{
    pks.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t semicolon = text.find(';', from);
        const std::string_view one =
            text.substr(from, semicolon == std::string_view::npos ? semicolon : semicolon - from);
        double pk = 0.0;
        // Both bounds are excluded, and the negated form also refuses NaN, for which each
        // comparison is false.
        if (!parseDouble(one, pk) || !(pk > -20.0 && pk < 34.0))
            return false;
        pks.push_back(pk);
        if (semicolon == std::string_view::npos)
            return true;
        from = semicolon + 1;
    }
}

std::string inQuotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// One line of the table into rule; false with the reason.
bool readRule(std::string_view line, GroupRule &rule, std::string &reason)
{
    // The fields are 0 name, 1 SMARTS, 2 kind, 3 pK, 4 scale group, 5 source. The count is checked
    // before any is indexed.
    const std::vector<std::string_view> f = splitFields(line);
    if (f.size() != 6) {
        reason = "expected 6 fields separated by tabs (name, SMARTS, kind, pK, scale, source), "
                 "found " +
                 std::to_string(f.size());
        return false;
    }
    rule.name = std::string(f[0]);
    rule.smarts = std::string(f[1]);
    rule.source = std::string(f[5]);
    if (rule.name.empty()) {
        reason = "the rule has no name";
        return false;
    }
    if (!readKind(f[2], rule.kind)) {
        reason = "unknown kind " + inQuotes(f[2]) + " (acid, base, cation, anion or neutral)";
        return false;
    }
    rule.scaleGroup = Group::None;
    rule.residue = 0;
    if (f[4] != "-" && !readScaleGroup(f[4], rule.scaleGroup, rule.residue)) {
        reason = "unknown scale group " + inQuotes(f[4]) +
                 " (N-term, C-term, N-term:X, C-term:X, Asp, Glu, Cys, Tyr, His, Lys, Arg or -)";
        return false;
    }
    // Only acids and bases gain or lose a proton at some pK; the other kinds have a fixed charge
    // or none.
    const bool ionises = rule.kind == GroupKind::Acid || rule.kind == GroupKind::Base;
    // The pK has one origin: the scale, the rule's own list, or none at all. Whichever case
    // applies, a pK column that contradicts it is an error and is not silently ignored.
    if (rule.scaleGroup != Group::None) {
        // The scale group must be of the rule's own kind: Lys with kind acid is refused, as is any
        // scale group on a cation, anion or neutral rule.
        if (!ionises || isAcid(rule.scaleGroup) != (rule.kind == GroupKind::Acid)) {
            reason = "scale group " + inQuotes(f[4]) + " is " +
                     (isAcid(rule.scaleGroup) ? "an acid" : "a base") + ", the rule's kind is " +
                     inQuotes(f[2]);
            return false;
        }
        if (f[3] != "-") {
            reason = "a rule with a scale group takes the scale's pK: its pK must be -";
            return false;
        }
        rule.pks.clear();
    } else if (ionises) {
        if (!readPks(f[3], rule.pks)) {
            reason = "pK " + inQuotes(f[3]) +
                     " is not a number between -20 and 34 (or several separated by ;)";
            return false;
        }
    } else {
        if (f[3] != "-") {
            reason = "a " + std::string(f[2]) + " rule has no pK: it must be -";
            return false;
        }
        rule.pks.clear();
    }
    return true;
}

std::shared_ptr<const GroupTable> builtInTable()
{
    RuleFault fault;
    // Read without a base, so the rules keep the order of the text.
    std::shared_ptr<const GroupTable> table = GroupTable::read(builtInGroupText(), nullptr, fault);
    // groups.tsv is read by the tests: a fault here is a build that was never tested.
    if (!table)
        throw std::logic_error("groups.tsv line " + std::to_string(fault.line) + ": " +
                               fault.reason);
    return table;
}

} // namespace

// Defined here and not in the header because Compiled is complete only in this file's view, and
// unique_ptr needs the full type to create and to delete it.
GroupTable::GroupTable() : compiled_(std::make_unique<Compiled>())
{
}
GroupTable::~GroupTable() = default;

std::shared_ptr<const GroupTable> GroupTable::builtIn()
{
    // Initialised once even when several threads arrive together; the others wait for it. If
    // reading throws, the next call tries again.
    static const std::shared_ptr<const GroupTable> table = builtInTable();
    return table;
}

std::shared_ptr<const GroupTable> GroupTable::read(std::string_view text, const GroupTable *base,
                                                   RuleFault &fault)
{
    captureRdkitErrors();
    std::vector<GroupRule> own;
    std::vector<CompiledRule> ownCompiled;
    std::set<std::string, std::less<>> names;
    int lineNumber = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a newline is still read; from then passes the end of the text and
        // the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        // Blank lines and comments count too, so the number in a fault is the line seen in an
        // editor.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        GroupRule rule;
        rule.line = lineNumber;
        fault.line = lineNumber;
        if (!readRule(line, rule, fault.reason))
            return nullptr;
        // Names must be unique within this text only; a name that base also has is a replacement,
        // settled further down.
        if (!names.insert(rule.name).second) {
            fault.reason = "a second rule named " + inQuotes(rule.name);
            return nullptr;
        }
        std::string reason;
        std::unique_ptr<CompiledRule> compiled = compileRule(rule.smarts, reason);
        if (!compiled) {
            fault.reason = "bad SMARTS " + inQuotes(rule.smarts) + ": " + reason;
            return nullptr;
        }
        own.push_back(std::move(rule));
        ownCompiled.push_back(std::move(*compiled));
    }
    // fault.line was set ahead for each rule, so it is cleared once all of them have been read.
    fault = {};

    // The constructor is private, which keeps make_shared from calling it.
    std::shared_ptr<GroupTable> table(new GroupTable());
    // Marks the own rules already put in the table. Their compiled half has been moved out, so
    // none may be placed twice.
    std::vector<bool> placed(own.size(), false);
    // With base rules A, B and own rules B, C the table becomes C, A, B, the B being the new one.
    // rules_ and compiled_->rules are filled in step, so one index serves both.
    if (base) {
        // A rule of base named again is replaced in its place; the new ones go first.
        for (std::size_t i = 0; i < own.size(); ++i) {
            bool named = false;
            for (const GroupRule &r : base->rules_)
                named = named || r.name == own[i].name;
            if (named)
                continue;
            table->rules_.push_back(own[i]);
            table->compiled_->rules.push_back(std::move(ownCompiled[i]));
            placed[i] = true;
        }
        for (const GroupRule &r : base->rules_) {
            // own.size() stands for no replacement. Own names are unique, so at most one can fit.
            std::size_t replaced = own.size();
            for (std::size_t i = 0; i < own.size(); ++i)
                if (!placed[i] && own[i].name == r.name)
                    replaced = i;
            if (replaced < own.size()) {
                table->rules_.push_back(own[replaced]);
                table->compiled_->rules.push_back(std::move(ownCompiled[replaced]));
                placed[replaced] = true;
            } else {
                std::string reason;
                // The base rule is compiled anew because a CompiledRule owns its pattern and can't
                // be copied, and base is const and stays in use by others. Its SMARTS already
                // compiled when base was read.
                std::unique_ptr<CompiledRule> again = compileRule(r.smarts, reason);
                table->rules_.push_back(r);
                table->compiled_->rules.push_back(std::move(*again));
            }
        }
    } else {
        table->rules_ = std::move(own);
        table->compiled_->rules = std::move(ownCompiled);
    }
    // Has to come last: the candidate lists hold positions in compiled_->rules, and their order is
    // the precedence, so any later insertion or reordering would make them wrong.
    indexCandidates(*table->compiled_);
    return table;
}

} // namespace velmora::structure
