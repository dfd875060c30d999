// SPDX-License-Identifier: Apache-2.0
#include "analysis/proforma.h"
#include "analysis/internal/letters.h"

#include "analysis/numbertext.h"
#include "analysis/quotedtext.h"

#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

// Turns a peptide written in ProForma notation into a composition, or into one error with its
// offset. A read takes the fixed-modification prefixes first, resets the builder with the
// resulting set, applies N-terminal brackets, then walks letters, brackets and the C-terminus by
// byte class, and finally lets the builder finish and checks the masses. Bracket text goes through
// one parser, shared with the fixed modifications given as options, and notation that is
// recognised but not handled gets a message of its own. The reader's builder and its local set of
// fixed modifications are reused between reads, so one reader cannot serve two reads at once.
enum Class : std::uint8_t { kOther, kResidue, kUnweighed, kSpace, kOpen };

// Lookup tables by byte value, built at compile time. Bytes that the constructor does not touch
// stay kOther in of and zero in upper, so upper is meaningful only for ASCII letters.
struct Classes {
    Class of[256] = {};
    char upper[256] = {};
    constexpr Classes()
    {
        // Each letter starts as kUnweighed and the residue loop below then promotes the ones that
        // have a mass, so the two loops must keep this order. Adding 32 gives the lower-case
        // letter: 'A' is 65 and 'a' is 97.
        for (int c = 'A'; c <= 'Z'; ++c) {
            of[c] = of[c + 32] = kUnweighed;
            upper[c] = upper[c + 32] = static_cast<char>(c);
        }
        for (const Residue &r : kResidues) {
            const auto c = static_cast<unsigned char>(r.letter);
            of[c] = of[c + 32] = kResidue;
        }
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            of[static_cast<unsigned char>(c)] = kSpace;
        of[static_cast<unsigned char>('[')] = kOpen;
    }
};

constexpr Classes kClasses;

// Strips spaces and tabs only. The reader's own white space class is wider, with line breaks,
// vertical tabs and form feeds, and those stay in the text here.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Lower-case 'n' and 'c' are codes for the termini, while residues are upper-case, so 'N' and 'C'
// still print as the residues they are.
std::string placeName(char where)
{
    if (where == 'n')
        return "the N-terminus";
    if (where == 'c')
        return "the C-terminus";
    return std::string(1, where);
}

std::string sitesOf(const Modification &m)
{
    std::string out;
    for (int i = 0; i < m.siteCount; ++i) {
        if (!out.empty())
            out += ", ";
        const ModificationSite &site = m.sites[i];
        // A terminal site may be limited to one first residue; with firstResidue 'Q' it prints as
        // "N-terminal Q", and without one as "N-term".
        if (site.where == 'n')
            out += site.firstResidue ? std::string("N-terminal ") + site.firstResidue : "N-term";
        else if (site.where == 'c')
            out += "C-term";
        else
            out += site.where;
    }
    return out;
}

// A signed decimal, ProForma's mass shift: sign, digits, optionally '.' and digits.
bool parseSignedNumber(std::string_view s, double &value)
{
    // The sign is required, and the size test leaves room for at least one digit, so "+" alone
    // fails here.
    if (s.size() < 2 || (s[0] != '+' && s[0] != '-'))
        return false;
    std::size_t i = 1;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (digits == 0)
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++fraction;
        // A point needs digits on both sides: "+5." fails here and "+.5" already failed for want
        // of a leading digit.
        if (fraction == 0)
            return false;
    }
    // Anything left over is refused, which rules out exponents such as "+1e3" and trailing units.
    if (i != s.size())
        return false;
    // The syntax is settled by now, so parseDouble gets plain unsigned digits. The finite test
    // covers digit strings too long for a double. The sign is put back below, and value counts
    // only when the result is true.
    if (!parseDouble(s.substr(1), value) || !std::isfinite(value))
        return false;
    if (s[0] == '-')
        value = -value;
    return true;
}

// Reads an unsigned decimal and allows leading zeros, so "0035" gives 35. On false, number may
// hold the digits read so far.
bool parseAccession(std::string_view s, int &number)
{
    // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (s.empty() || s.size() > 9)
        return false;
    number = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// The one wording of a modification the table does not know.
std::string unknownModification(std::string_view s)
{
    return "unknown modification " + quotedText(s);
}

} // namespace

// Recognises the fault by its wording, so the prefix here must match the one in
// unknownModification letter for letter. The position 0 given to rfind makes it a test of the
// start of the message only.
bool isUnknownModification(std::string_view message)
{
    return message.rfind("unknown modification ", 0) == 0;
}

namespace {

// What one bracket says.
struct ModValue {
    // None is a valid result: the bracket held nothing but info tags. Read modification only for
    // Named and mass only for Mass, since a name that follows a mass in one bracket leaves the old
    // mass in place.
    enum Kind { None, Named, Mass } kind = None;
    const Modification *modification = nullptr;
    double mass = 0.0;
};

// One alternative of a bracket: a name, an accession, a mass shift or an info tag.
bool parseAlternative(std::string_view text, ModValue &value, std::string &error)
{
    const std::string_view s = trim(text);
    if (s.empty()) {
        error = "empty modification";
        return false;
    }
    // The '#' test comes before any prefix is looked at, so a label is refused even behind an info
    // tag or a known name.
    const std::size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        const std::string_view label = s.substr(hash + 1);
        // Cross-link labels are matched by their first two letters, so "#XL1" and "#xl2" both
        // count, while BRANCH must be the whole label. Other labels, such as "#g1", are reported
        // as ambiguous positions.
        if (label.size() >= 2 && sameIgnoringCase(label.substr(0, 2), "XL"))
            error = "cross-links (" + quotedText(s.substr(hash)) + ") are not supported";
        else if (sameIgnoringCase(label, "BRANCH"))
            error = "branched peptides (" + quotedText(s.substr(hash)) + ") are not supported";
        else
            error = "ambiguous positions (" + quotedText(s.substr(hash)) + ") are not supported";
        return false;
    }
    value = ModValue();
    const std::size_t colon = s.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view prefix = s.substr(0, colon);
        const std::string_view rest = trim(s.substr(colon + 1));
        // An info tag succeeds with kind None, so it adds nothing and does not conflict with a
        // name or mass beside it.
        if (sameIgnoringCase(prefix, "INFO"))
            return true;
        if (sameIgnoringCase(prefix, "UNIMOD")) {
            int number = 0;
            // A malformed number and an accession missing from the table end in the same message,
            // which quotes the whole alternative with its prefix.
            if (parseAccession(rest, number)) {
                value.modification = findUnimodAccession(number);
                if (value.modification) {
                    value.kind = ModValue::Named;
                    return true;
                }
            }
            error = unknownModification(s);
            return false;
        }
        // These prefixes may stand before a signed mass as well as a name, so "U:+15.995" must be
        // tried as a number before the name lookup below. If the number does not parse, control
        // falls through to the answer for that prefix.
        const bool massPrefix = sameIgnoringCase(prefix, "U") || sameIgnoringCase(prefix, "M") ||
                                sameIgnoringCase(prefix, "R") || sameIgnoringCase(prefix, "X") ||
                                sameIgnoringCase(prefix, "G") || sameIgnoringCase(prefix, "Obs");
        if (massPrefix && parseSignedNumber(rest, value.mass)) {
            value.kind = ModValue::Mass;
            return true;
        }
        if (sameIgnoringCase(prefix, "U")) {
            value.modification = findModification(rest);
            if (value.modification) {
                value.kind = ModValue::Named;
                return true;
            }
            error = unknownModification(s);
            return false;
        }
        // A signed mass behind M, R, X or G has already returned, so what arrives here is a name
        // or accession from another vocabulary.
        if (sameIgnoringCase(prefix, "M") || sameIgnoringCase(prefix, "R") ||
            sameIgnoringCase(prefix, "X") || sameIgnoringCase(prefix, "G") ||
            sameIgnoringCase(prefix, "MOD") || sameIgnoringCase(prefix, "RESID") ||
            sameIgnoringCase(prefix, "XLMOD") || sameIgnoringCase(prefix, "GNO")) {
            error = "only Unimod names and accessions are known, not " + quotedText(s);
            return false;
        }
        if (sameIgnoringCase(prefix, "Obs")) {
            error = "invalid mass shift " + quotedText(s);
            return false;
        }
        if (sameIgnoringCase(prefix, "Formula")) {
            error = "chemical formulas (" + quotedText(s) + ") are not supported";
            return false;
        }
        if (sameIgnoringCase(prefix, "Glycan")) {
            error = "glycan compositions (" + quotedText(s) + ") are not supported";
            return false;
        }
    }
    // Text with no colon arrives here, and so does text whose prefix matched none above; the
    // latter is looked up whole, prefix included. s is not empty, so s[0] exists.
    if (s[0] == '+' || s[0] == '-') {
        if (parseSignedNumber(s, value.mass)) {
            value.kind = ModValue::Mass;
            return true;
        }
        error = "invalid mass shift " + quotedText(s);
        return false;
    }
    // A bare number is refused instead of being taken as positive: "15.995" gets a message that
    // suggests "+15.995".
    if (s[0] >= '0' && s[0] <= '9') {
        error = "a mass shift needs its sign: " + quotedText("+" + std::string(s));
        return false;
    }
    value.modification = findModification(s);
    if (value.modification) {
        value.kind = ModValue::Named;
        return true;
    }
    error = unknownModification(s);
    return false;
}

// No name of the table reads as anything but a name (see parseModText).
constexpr bool namesArePlain()
{
    // Runs at compile time for the assertion below. Spaces and tabs are barred along with the
    // separators, so trimming cannot alter a name of the table.
    for (const Modification &m : kModifications) {
        const char c = m.name[0];
        if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
            return false;
        for (const char d : m.name)
            if (d == '|' || d == '#' || d == ':' || d == ' ' || d == '\t')
                return false;
    }
    return true;
}
static_assert(namesArePlain(), "a modification's name that holds notation needs the full parse");

// Alternatives joined by '|' describe one modification: the names must agree; a mass given
// beside a name is only a note of what was observed.
bool parseModText(std::string_view s, ModValue &value, std::string &error)
{
    // Nearly every bracket holds a name alone; no name of the table holds '|', '#' or ':' or
    // starts like a mass, so it means here what the full parse would make of it.
    if (const Modification *named = findModification(trim(s))) {
        value = ModValue();
        value.kind = ModValue::Named;
        value.modification = named;
        return true;
    }
    // With no '|' there is nothing to reconcile, so the single alternative's result is the
    // bracket's result.
    if (s.find('|') == std::string_view::npos)
        return parseAlternative(s, value, error);
    value = ModValue();
    bool haveMass = false;
    std::size_t start = 0;
    int depth = 0;
    // The loop runs one step past the last byte so that the final piece is parsed like the others.
    // "Oxidation|" therefore ends with an empty piece and fails as an empty modification.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size()) {
            if (s[i] == '[')
                ++depth;
            else if (s[i] == ']')
                --depth;
            // A '|' inside nested brackets belongs to that piece; only one at depth 0 separates
            // alternatives.
            if (s[i] != '|' || depth != 0)
                continue;
        }
        ModValue part;
        if (!parseAlternative(s.substr(start, i - start), part, error))
            return false;
        if (part.kind == ModValue::Named) {
            // Names agree when they lead to the same table entry, compared by address, so a name
            // and an accession for one modification can stand side by side.
            if (value.kind == ModValue::Named && value.modification != part.modification) {
                error = "the alternatives in " + quotedText(s) + " name different modifications";
                return false;
            }
            value.kind = ModValue::Named;
            value.modification = part.modification;
        } else if (part.kind == ModValue::Mass && !haveMass) {
            // A mass counts only until a name turns up, in either order: "+15.995|Oxidation"
            // starts as Mass and ends as Named. With masses alone the first one wins, so "+1|+2"
            // gives +1, though the second must still parse.
            haveMass = true;
            if (value.kind == ModValue::None) {
                value.kind = ModValue::Mass;
                value.mass = part.mass;
            }
        }
        start = i + 1;
    }
    return true;
}

// Bytes that matter inside a bracket.
struct BracketBytes {
    bool special[256] = {};
    constexpr BracketBytes()
    {
        special[static_cast<unsigned char>('[')] = true;
        special[static_cast<unsigned char>(']')] = true;
        special[static_cast<unsigned char>('\n')] = true;
        special[static_cast<unsigned char>('\r')] = true;
    }
};

constexpr BracketBytes kBracketBytes;

// From text[i] == '[' to just past its matching ']', which may hold nested brackets; npos when
// it is not closed before the end or a line break.
std::size_t closingBracket(std::string_view text, std::size_t i)
{
    // text[i] is the opening bracket, so the first step raises depth to 1. For "[a[b]c]" from 0,
    // depth goes 1, 2, 1, 0 and the result is 7, one past the last byte.
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Four bytes pass this filter, and once the line breaks have returned and '[' is handled,
        // the last branch can only be seeing ']'.
        if (!kBracketBytes.special[static_cast<unsigned char>(c)])
            continue;
        if (c == '\n' || c == '\r')
            return std::string_view::npos;
        if (c == '[') {
            ++depth;
        } else if (--depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::string siteMessage(SiteError e, const Modification &m, char where)
{
    // Only the first two kinds have a wording of their own; any other error that arrives is
    // described as a second modification on the same place.
    if (e == SiteError::WrongSite)
        return quotedText(m.name) + " cannot sit on " + placeName(where) +
               " (its sites: " + sitesOf(m) + ")";
    // The residue is read from the modification's N-terminal site, so this kind of error must come
    // with a modification that has one.
    if (e == SiteError::FirstResidue)
        return quotedText(m.name) + " needs " + m.siteFor('n')->firstResidue +
               " as the first residue";
    return "a second modification on " + placeName(where) + " (" + quotedText(m.name) + ")";
}

// A mass shift where a fixed modification sits is a second modification, as a name would be.
std::string secondShift(std::string_view shift, const Modification &fixed, char where)
{
    return "a second modification on " + placeName(where) + " (" + quotedText(trim(shift)) +
           " beside the fixed " + quotedText(fixed.name) + ")";
}

// A letter of ProForma that the residue table lacks: no mass and no pK to give it.
std::string unweighedMessage(std::string_view text, std::size_t at)
{
    const char c = kClasses.upper[static_cast<unsigned char>(text[at])];
    const char *what = c == 'B'   ? "D or N, ambiguous"
                       : c == 'J' ? "I or L, ambiguous"
                       : c == 'Z' ? "E or Q, ambiguous"
                       : c == 'O' ? "pyrrolysine"
                                  : "an unknown residue";
    const std::string message =
        quotedText(text.substr(at, 1)) + " (" + what + ") is not a residue of the table";
    // PEPSPhosphoK: a name typed without its brackets reads as letters up to one like this.
    for (const Modification &m : kModifications) {
        const std::size_t size = m.name.size();
        // Tries each window of the name's length that covers the offending letter. In PEPSPhosphoK
        // the letter is the 'o' at 6; for a name of 7 letters start runs from 0 to 6, and the
        // match is at 4. The condition on at + 1 keeps the unsigned subtraction from wrapping near
        // the start of the text.
        for (std::size_t start = at + 1 > size ? 0 : at + 1 - size; start <= at; ++start)
            if (sameIgnoringCase(text.substr(start, size), m.name))
                return message + "; a modification's name goes in brackets: [" +
                       std::string(m.name) + "]";
    }
    return message;
}

// One location of a fixed modification: a residue letter, N-term or C-term.
bool locationOf(std::string_view s, char &where, std::string &error)
{
    s = trim(s);
    // A single letter is a residue in either case: "c" becomes 'C', cysteine, not the code 'c' for
    // the C-terminus. The termini must be spelled out as below.
    if (s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
        where = kClasses.upper[static_cast<unsigned char>(s[0])];
        if (kClasses.of[static_cast<unsigned char>(s[0])] == kResidue)
            return true;
        error = quotedText(s) + " is not a residue of the table";
        return false;
    }
    if (sameIgnoringCase(s, "N-term")) {
        where = 'n';
        return true;
    }
    if (sameIgnoringCase(s, "C-term")) {
        where = 'c';
        return true;
    }
    // More than seven characters means that something follows the colon, as in "N-term:Q". A bare
    // "N-term:" gets the general message instead.
    if (s.size() > 7 && (sameIgnoringCase(s.substr(0, 7), "N-term:") ||
                         sameIgnoringCase(s.substr(0, 7), "C-term:")))
        error = "terminal locations limited to a residue (" + quotedText(s) + ") are not supported";
    else
        error = "invalid location " + quotedText(s) + " (a residue letter, N-term or C-term)";
    return false;
}

// "Mod@X,Y" with the modification already parsed. offset (of each location) for messages.
bool addLocations(const Modification &m, std::string_view locations, FixedModifications &fixed,
                  std::string &error, std::size_t &offset)
{
    std::size_t start = 0;
    // The extra step at the end handles the last location, so an empty list is one empty location
    // and fails. For "C,M" the offsets are 0 and 2.
    for (std::size_t i = 0; i <= locations.size(); ++i) {
        if (i < locations.size() && locations[i] != ',')
            continue;
        char where = 0;
        offset = start;
        if (!locationOf(locations.substr(start, i - start), where, error))
            return false;
        // Locations are added as they are read, so a failure leaves the earlier ones in fixed.
        // Callers pass a copy that they can discard.
        switch (fixed.add(m, where)) {
        case FixedModifications::Result::Added:
            break;
        case FixedModifications::Result::WrongSite:
            error = siteMessage(SiteError::WrongSite, m, where);
            return false;
        case FixedModifications::Result::Taken:
            error = "two fixed modifications on " + placeName(where);
            return false;
        }
        start = i + 1;
    }
    return true;
}

// Returns false in every case, so that a caller can record the fault and leave in one statement.
// The flag is worked out from the message text, which ties it to the wording of
// unknownModification.
bool fail(ProFormaError &error, std::size_t at, std::string message)
{
    error.offset = at;
    error.message = std::move(message);
    error.unknownModification = isUnknownModification(error.message);
    return false;
}

std::size_t skipSpace(std::string_view text, std::size_t i)
{
    while (i < text.size() && kClasses.of[static_cast<unsigned char>(text[i])] == kSpace)
        ++i;
    return i;
}

// What the pieces of one read share: the text, the peptide being built, the fixed
// modifications in force, the fault if any, and where the last negative mass shift starts.
struct Reading {
    std::string_view text;
    ModifiedCompositionBuilder &builder;
    // This must be the set the builder was reset with: the run's own, or the peptide's copy when
    // it has prefixes.
    const FixedModifications *fixed;
    ProFormaError &error;
    std::size_t lowered = 0;

    bool fail(std::size_t at, std::string message)
    {
        // The qualifier is needed because the member's name hides the free function inside this
        // struct.
        return velmora::fail(error, at, std::move(message));
    }
};

// One bracket of modifications, text[i] == '[' (it may hold nested brackets), applied where it
// sits: where is 'n' for the N-terminus, 'c' for the C-terminus, 'r' for the residue before it
// (afterLetter: there is one). Past its ']' in end. named: the modification it named, if any.
bool readBracket(Reading &r, std::size_t i, char where, bool afterLetter, std::size_t &end,
                 const Modification **named = nullptr)
{
    end = closingBracket(r.text, i);
    if (end == std::string_view::npos)
        return r.fail(i, "unbalanced '['");
    if (!afterLetter)
        return r.fail(i, "a modification without a residue before it");
    ModValue value;
    std::string message;
    // The text between the brackets: for "[ab]" at 0, end is 4 and the length is 4 - 0 - 2 = 2.
    if (!parseModText(r.text.substr(i + 1, end - i - 2), value, message))
        return r.fail(i, message);
    // 'r' is only a request for the residue just read; the messages and the lookup of fixed
    // modifications need its actual letter.
    const char place = where == 'r' ? r.builder.lastResidue() : where;
    if (value.kind == ModValue::Mass) {
        // A mass shift where a fixed modification sits is a second modification.
        if (const Modification *sitting = r.fixed->at(place))
            return r.fail(i, secondShift(r.text.substr(i + 1, end - i - 2), *sitting, place));
        r.builder.addMass(value.mass);
        // Remembered so that a total mass that is not positive can be reported at the shift that
        // lowered it.
        if (value.mass < 0)
            r.lowered = i;
        return true;
    }
    // A bracket of info tags alone is accepted and changes nothing.
    if (value.kind != ModValue::Named)
        return true;
    const Modification &m = *value.modification;
    const SiteError e = where == 'n'   ? r.builder.onNTerminus(m)
                        : where == 'c' ? r.builder.onCTerminus(m)
                                       : r.builder.onResidue(m);
    if (e != SiteError::None)
        return r.fail(i, siteMessage(e, m, place));
    // Set only for a name that was accepted. A mass or an info tag leaves the caller's pointer as
    // it was.
    if (named)
        *named = &m;
    return true;
}

// Fixed modifications of one peptide, <[MOD]@X,Y>, any number of them, from text[i]: added to
// own (a copy of the run's) and fixed pointed at it. Past them in i.
bool readFixedPrefix(std::string_view text, std::size_t &i, const FixedModifications &run,
                     FixedModifications &own, const FixedModifications *&fixed,
                     ProFormaError &error)
{
    const std::size_t n = text.size();
    while (i < n && text[i] == '<') {
        // A '<' without a bracket after it is taken as an isotope label, and quoted up to its '>'.
        if (i + 1 >= n || text[i + 1] != '[') {
            const std::size_t close = text.find('>', i);
            if (close == std::string_view::npos)
                return fail(error, i, "unbalanced '<'");
            return fail(error, i,
                        "isotope labels (" + quotedText(text.substr(i, close + 1 - i)) +
                            ") are not supported");
        }
        const std::size_t modEnd = closingBracket(text, i + 1);
        if (modEnd == std::string_view::npos)
            return fail(error, i + 1, "unbalanced '['");
        if (modEnd >= n || text[modEnd] != '@')
            return fail(error, modEnd, "a fixed modification needs '@' and its locations");
        // The search starts after the modification's own brackets, so a '>' inside them does not
        // end the prefix.
        const std::size_t close = text.find('>', modEnd);
        if (close == std::string_view::npos)
            return fail(error, i, "unbalanced '<'");
        ModValue value;
        std::string message;
        // Skips "<[" and drops the "]". In "<[Oxidation]@M>" modEnd is 12, so the name starts at 2
        // and has 12 - 0 - 3 = 9 letters.
        if (!parseModText(text.substr(i + 2, modEnd - i - 3), value, message))
            return fail(error, i + 1, message);
        if (value.kind != ModValue::Named)
            return fail(error, i + 1, "a fixed modification needs a modification name");
        // The run's set is copied at the first prefix only. Copying again at the second would lose
        // what the first one added, and a peptide without prefixes pays for no copy.
        if (fixed == &run) {
            own = run;
            fixed = &own;
        }
        std::size_t at = 0;
        // The locations lie between '@' and '>'. The offset that comes back counts from the first
        // location, hence modEnd + 1 + at in the fault.
        if (!addLocations(*value.modification, text.substr(modEnd + 1, close - modEnd - 1), own,
                          message, at))
            return fail(error, modEnd + 1 + at, message);
        i = close + 1;
    }
    return true;
}

// Modifications of the N-terminus, [MOD]...-, from text[i] == '['. Past the '-' in i; the last
// one named and where, for a rule checked only once the first residue is known.
bool readNTerminus(Reading &r, std::size_t &i, const Modification *&named, std::size_t &namedAt)
{
    const std::string_view text = r.text;
    const std::size_t n = text.size();
    std::size_t j = i;
    // A first pass over the brackets applies nothing. What follows them decides what they mean, so
    // '?' and '^' are refused before any bracket can fail for its own content or site.
    while (j < n && text[j] == '[') {
        j = closingBracket(text, j);
        if (j == std::string_view::npos)
            return r.fail(i, "unbalanced '['");
    }
    if (j < n && text[j] == '?')
        return r.fail(i, "modifications of unknown position ('?') are not supported");
    if (j < n && text[j] == '^')
        return r.fail(j, "occurrence counts ('^') are not supported");
    while (i < n && text[i] == '[') {
        const Modification *m = nullptr;
        std::size_t end = 0;
        // afterLetter is passed as true because a terminus needs no residue before it.
        if (!readBracket(r, i, 'n', true, end, &m))
            return false;
        // A later name replaces an earlier one, while a mass or info tag after it leaves the
        // record alone.
        if (m) {
            named = m;
            namedAt = i;
        }
        i = end;
    }
    if (i >= n || text[i] != '-')
        return r.fail(i, "an N-terminal modification needs '-' after it");
    ++i;
    return true;
}

// The C-terminus, -[MOD]..., from text[i] == '-', then nothing but white space or a charge state
// (refused by the caller). Past it in i.
bool readCTerminus(Reading &r, std::size_t &i)
{
    const std::string_view text = r.text;
    const std::size_t n = text.size();
    std::size_t j = i + 1;
    if (j >= n || text[j] != '[')
        return r.fail(i, "a '-' must be followed by a C-terminal modification");
    while (j < n && text[j] == '[') {
        std::size_t end = 0;
        if (!readBracket(r, j, 'c', true, end))
            return false;
        j = end;
    }
    j = skipSpace(text, j);
    // On success i is at the end of the text or on a '/', and read() relies on these two outcomes
    // to end its loop or refuse the charge state.
    if (j < n && text[j] != '/')
        return r.fail(j, "text after the C-terminal modification");
    i = j;
    return true;
}

// What a character that no residue, bracket or terminus starts tells of the notation.
std::string refusal(std::string_view text, std::size_t i)
{
    // A NUL stands for "nothing follows", so a '(' or '/' at the very end gets the general wording
    // of its case.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (text[i]) {
    case '(':
        return next == '?'   ? "ambiguous residues ('(?...)') are not supported"
               : next == '>' ? "names ('(>...)') are not supported"
                             : "modifications of a range ('(...)[...]') are not supported";
    case '{':
        return "labile modifications ('{...}') are not supported";
    case '/':
        return next == '/' ? "cross-linked peptides ('//') are not supported"
                           : "charge states ('/N') are not supported";
    case '+':
        return "several peptides joined by '+' are not supported";
    case ']':
        return "unbalanced ']'";
    case '<':
        return "a fixed modification ('<...>') must come first";
    case '-':
        return "unexpected '-'";
    default:
        // Quotes as many bytes as characterBytes reports, so that a character of several bytes is
        // not cut in the message.
        return "unexpected character " + quotedText(text.substr(i, characterBytes(text, i)));
    }
}

} // namespace

ProFormaReader::ProFormaReader(const FixedModifications &fixed) : fixed_(fixed)
{
}

bool ProFormaReader::read(std::string_view text, ProFormaPeptide &peptide, ProFormaError &error)
{
    return read(text, peptide.composition, peptide.residues, error);
}

bool ProFormaReader::read(std::string_view text, ModifiedComposition &composition,
                          std::int64_t &residues, ProFormaError &error)
{
    const std::size_t n = text.size();
    std::size_t i = skipSpace(text, 0);
    const FixedModifications *fixed = &fixed_;
    // When the text has prefixes, local_ receives the combined set and fixed is pointed at it.
    if (!readFixedPrefix(text, i, fixed_, local_, fixed, error))
        return false;
    // The reset has to wait for the prefixes, because fixed may only now point at the set that
    // applies to this peptide.
    builder_.reset(fixed);
    Reading r{text, builder_, fixed, error};
    std::size_t nTerminalAt = 0;
    const Modification *nTerminal = nullptr;
    // Only brackets directly at this position are N-terminal. A bracket met in the loop before any
    // letter is refused as having no residue.
    if (i < n && text[i] == '[' && !readNTerminus(r, i, nTerminal, nTerminalAt))
        return false;

    bool afterLetter = false; // a modification here belongs to a letter
    while (i < n) {
        const char c = text[i];
        switch (kClasses.of[static_cast<unsigned char>(c)]) {
        case kResidue: {
            // Takes as many residues as the builder can in one go. A result of 0 must be handled
            // by stepping over one letter, or the loop would stay where it is.
            const std::size_t run = builder_.scan(text.data() + i, text.data() + n);
            if (run == 0) { // a letter with a fixed modification
                builder_.residue(kClasses.upper[static_cast<unsigned char>(c)]);
                ++i;
            } else {
                i += run;
            }
            // Stays true for the rest of the read, white space included, so in "M [Oxidation]" the
            // bracket still belongs to the M.
            afterLetter = true;
            continue;
        }
        case kUnweighed:
            return r.fail(i, unweighedMessage(text, i));
        case kSpace:
            ++i;
            continue;
        case kOpen: {
            std::size_t end = 0;
            if (!readBracket(r, i, 'r', afterLetter, end))
                return false;
            i = end;
            continue;
        }
        case kOther:
            break;
        }
        // Without a letter before it a '-' falls to the refusal below as unexpected.
        if (c == '-' && afterLetter) {
            if (!readCTerminus(r, i))
                return false;
            if (i < n) // a charge state after the C-terminus
                return r.fail(i, refusal(text, i));
            // i equals n here, so this ends the loop.
            continue;
        }
        return r.fail(i, refusal(text, i));
    }

    const SiteError e = builder_.finish(composition);
    // Several modifications can add up to this fault, so it is reported at the start of the text
    // and not at one bracket.
    if (e == SiteError::FileGroups)
        return r.fail(0, "its modifications bring groups of more than " +
                             std::to_string(kFileGroupSlots) +
                             " pKs of their own from mod files, and a peptide holds " +
                             std::to_string(kFileGroupSlots));
    // The rule on the first residue could not be checked while the N-terminal bracket was read, so
    // its fault is placed back at that bracket.
    if (e != SiteError::None && nTerminal)
        return r.fail(nTerminalAt, siteMessage(e, *nTerminal, 'n'));
    // Mass shifts may take more than the residues weigh; no mass is below nothing.
    if (!(composition.mass > 0.0))
        return r.fail(r.lowered, "the total mass, " + generalText(composition.mass, 6) +
                                     " Da, is not positive");
    if (!(composition.monoisotopicMass > 0.0))
        return r.fail(r.lowered, "the total monoisotopic mass, " +
                                     generalText(composition.monoisotopicMass, 6) +
                                     " Da, is not positive");
    // Written only once every check has passed; a failed read leaves the caller's count as it was.
    residues = builder_.residues();
    return true;
}

// Returns an empty string on success and the message on failure, the reverse of the bool functions
// above.
std::string addFixedModification(std::string_view option, FixedModifications &fixed)
{
    // Splits at the last '@', so an earlier one stays in the name. Both sides must hold something.
    const std::size_t at = option.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == option.size())
        return quotedText(option) + " is not MOD@LOCATION (for example Carbamidomethyl@C)";
    std::string_view name = option.substr(0, at);
    // The brackets are optional here: "[Carbamidomethyl]@C" and "Carbamidomethyl@C" mean the same.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    ModValue value;
    std::string error;
    if (!parseModText(name, value, error))
        return error;
    if (value.kind != ModValue::Named)
        return "a fixed modification needs a modification name, not " + quotedText(name);
    std::size_t offset = 0;
    // The locations go into a copy that is assigned back only when all of them fit. If the second
    // of two is refused, the caller's set does not keep the first.
    FixedModifications trial = fixed;
    if (!addLocations(*value.modification, option.substr(at + 1), trial, error, offset))
        return error;
    fixed = trial;
    return {};
}

// Builds one row for each site of a modification and prints the name on its first row only, so the
// rows below it read as a group.
std::string modificationTable()
{
    std::string out;
    char line[160];
    for (const Modification &m : kModifications) {
        for (int i = 0; i < m.siteCount; ++i) {
            const ModificationSite &site = m.sites[i];
            std::string effect;
            const auto add = [&](const std::string &part) {
                effect += effect.empty() ? part : "; " + part;
            };
            // Indexed by the numeric value of Group, so the order must follow that enumeration.
            // Group::None is filtered out before the lookup.
            static constexpr const char *kGroupNames[] = {
                "C-terminal carboxyl", "Asp carboxyl",     "Glu carboxyl", "thiol",        "phenol",
                "imidazole",           "N-terminal amine", "Lys amine",    "Arg guanidino"};
            for (const Group g : site.removes)
                if (g != Group::None)
                    add(std::string("no ") + kGroupNames[static_cast<int>(g)]);
            for (const AddedGroup &g : site.adds) {
                if (g.like != Group::None) {
                    add(std::string("acid like ") + (g.like == Group::Asp ? "Asp" : "Glu"));
                } else if (g.ownPk != kNoOwnPk) {
                    char pk[48];
                    // The std::string copy supplies the terminating NUL that %s needs, and the
                    // temporary lives until the call is over.
                    std::snprintf(pk, sizeof pk, "%s pK %g",
                                  std::string(kOwnPkGroups[g.ownPk].what).c_str(),
                                  kOwnPkGroups[g.ownPk].pK);
                    add(pk);
                }
            }
            if (site.permanentCharge != 0)
                add(site.permanentCharge > 0 ? "permanent +1" : "permanent -1");
            // A site that removes, adds and charges nothing still shifts the mass, and the row
            // says so instead of ending blank.
            if (effect.empty())
                effect = "mass only";
            std::string where = site.where == 'n'   ? "N-term"
                                : site.where == 'c' ? "C-term"
                                                    : std::string(1, site.where);
            if (site.firstResidue)
                where += std::string(":") + site.firstResidue;
            // snprintf limits a row to 159 characters plus the NUL. The temporary string behind
            // the name lasts until the call returns, so its pointer stays valid.
            std::snprintf(line, sizeof line, "  %-16s %4d  %-8s %-9.4f %-11.6f %s\n",
                          i == 0 ? std::string(m.name).c_str() : "", m.unimod, where.c_str(),
                          m.averageDelta, m.monoDelta, effect.c_str());
            out += line;
        }
    }
    return out;
}

} // namespace velmora
