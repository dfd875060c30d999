// SPDX-License-Identifier: Apache-2.0
#pragma once

// The ionisable groups of structures as data: SMARTS rules in precedence order, the built-in
// ones from groups.tsv, a lab's own read from text of the same format. A table compiles its
// SMARTS once and is shared by every thread that reads structures with it; RDKit stays behind
// this header.

#include "analysis/modification.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::structure {

enum class GroupKind : std::uint8_t { Acid, Base, Cation, Anion, Neutral };

struct GroupRule {
    std::string name;
    std::string smarts;
    GroupKind kind = GroupKind::Neutral;
    // The steps of the group, one pK each; empty where the scale gives it (scaleGroup set) or
    // there is none (a permanent charge, a neutral rule).
    std::vector<double> pks;
    // The scale group whose pK it takes, else Group::None; for a terminus, the end residue
    // whose terminal pK applies (0 for the general one).
    Group scaleGroup = Group::None;
    char residue = 0;
    std::string source;
    int line = 0; // in the text it was read from
};

// Where a text of rules is wrong: its line (1 for the first) and why.
struct RuleFault {
    int line = 0;
    std::string reason;
};

class GroupTable
{
public:
    // The table of groups.tsv, compiled on first use.
    static std::shared_ptr<const GroupTable> builtIn();
    // The rules of text, in the table's format, over base's: a rule named as one of base's takes
    // its place (and precedence), the others go before all of base's, in their order. nullptr
    // and fault set for the first wrong line (a bad SMARTS with RDKit's reason).
    static std::shared_ptr<const GroupTable> read(std::string_view text, const GroupTable *base,
                                                  RuleFault &fault);

    ~GroupTable();
    GroupTable(const GroupTable &) = delete;
    GroupTable &operator=(const GroupTable &) = delete;

    const std::vector<GroupRule> &rules() const { return rules_; }

    struct Compiled;
    const Compiled &compiled() const { return *compiled_; }

private:
    GroupTable();

    std::vector<GroupRule> rules_;
    std::unique_ptr<Compiled> compiled_;
};

// The text of groups.tsv, compiled into the library.
std::string_view builtInGroupText();

} // namespace velmora::structure
