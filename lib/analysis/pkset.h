// SPDX-License-Identifier: Apache-2.0
#pragma once

// pK scales as data. pkScales is the one table every scale lives in: the window's seven first
// (pkSets, in its chooser's order), then the scales only velmora-cli offers. A scale is nine
// group pKs, plus optional per-residue pKs of the termini that replace the general N-terminal
// pK when the chain starts with that residue, or the C-terminal pK when it ends with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

struct TerminalPk {
    char residue; // an upper-case letter
    double pk;
};

// The per-residue pKs of one terminus.
class TerminalPks
{
public:
    constexpr TerminalPks() = default;
    constexpr TerminalPks(std::initializer_list<TerminalPk> rules)
    {
        for (const TerminalPk &rule : rules)
            set(rule.residue, rule.pk);
    }

    constexpr bool empty() const { return present_ == 0; }
    constexpr bool has(char residue) const
    {
        return isLetter(residue) && (present_ >> (residue - 'A') & 1u) != 0;
    }
    // The pK for a chain whose end residue is residue (0 for a chain without residues).
    constexpr double pkOf(char residue, double general) const
    {
        return has(residue) ? pk_[residue - 'A'] : general;
    }
    // Anything but an upper-case letter is no residue and is ignored.
    constexpr void set(char residue, double pk)
    {
        if (!isLetter(residue))
            return;
        present_ |= std::uint32_t{1} << (residue - 'A');
        pk_[residue - 'A'] = pk;
    }
    constexpr void erase(char residue)
    {
        if (isLetter(residue))
            present_ &= ~(std::uint32_t{1} << (residue - 'A'));
    }

    // Same residues with the same pK bits.
    bool operator==(const TerminalPks &other) const;
    bool operator!=(const TerminalPks &other) const { return !(*this == other); }

private:
    static constexpr bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

    std::uint32_t present_ = 0; // bit i: a pK for the letter 'A' + i
    double pk_[26] = {};
};

// The couplings and the pH-scale map of the electrostatic model (analysis/electrostatic.h): w_d
// in pH units per elementary charge d residues away, and the map's shift at its knots, 3.5,
// 4.0, ... 10.0. A scale without them is plain Henderson-Hasselbalch.
inline constexpr int kCouplingCount = 9; // d = 0 .. 8
inline constexpr int kMapKnots = 14;
inline constexpr double kMapFirstKnot = 3.5;
inline constexpr double kMapKnotStep = 0.5;

// Neighbour shifts: a group's pK moves by the types of the residues beside it. A side chain's by
// one shift for the residue before it and one for the residue after it, shared by all acidic and
// by all basic side chains; the alpha-amine's by the second residue, the alpha-carboxyl's by the
// second-last. A type is one of the twenty residues (kNeighbourLetters' order), the chain's end
// (no residue there), or any other residue letter (U). shift[kind * kNeighbourTypes + type].
inline constexpr int kNeighbourTypes = 22;
inline constexpr std::string_view kNeighbourLetters = "ACDEFGHIKLMNPQRSTVWY";
inline constexpr std::uint8_t kChainEnd = 20;
inline constexpr std::uint8_t kOtherResidue = 21;
enum class ShiftKind : std::uint8_t {
    AcidBefore,
    AcidAfter,
    BaseBefore,
    BaseAfter,
    NTerminus,
    CTerminus
};
inline constexpr int kShiftKinds = 6;
inline constexpr int kShiftCount = kShiftKinds * kNeighbourTypes; // 132
constexpr int shiftIndex(ShiftKind kind, int type)
{
    return static_cast<int>(kind) * kNeighbourTypes + type;
}
// The type of a residue letter (upper case): kChainEnd for 0, kOtherResidue for another letter.
constexpr std::uint8_t neighbourType(char residue)
{
    if (residue == 0)
        return kChainEnd;
    for (std::size_t i = 0; i < kNeighbourLetters.size(); ++i)
        if (kNeighbourLetters[i] == residue)
            return static_cast<std::uint8_t>(i);
    return kOtherResidue;
}

struct ElectrostaticTerms {
    std::array<double, kCouplingCount> coupling = {};
    std::array<double, kMapKnots> map = {};
    std::array<double, kShiftCount> shift = {}; // 0: the pK as the scale gives it

    // Same bits.
    bool operator==(const ElectrostaticTerms &other) const;
    bool operator!=(const ElectrostaticTerms &other) const { return !(*this == other); }
};

// What a scale's values were fitted to: measured peptides or proteins, with the lengths of the
// sequences the fit used where they are known, or a published table (measured on groups, or the
// values a paper gives). A pK file says what it was fitted to through its lengths (pkfile.h).
struct FitBasis {
    enum class Kind : std::uint8_t { Unstated, Table, Peptides, Proteins };
    Kind kind = Kind::Unstated;
    int longest = 0; // residues of the longest sequence fitted to; 0: not known
    int median = 0;  // the median's (the lower middle one of an even count)

    // A fit to sequences of these lengths: to peptides when half of them have at most
    // kLongestPeptide residues.
    static constexpr FitBasis ofLengths(int longest, int median)
    {
        return {median <= kLongestPeptide ? Kind::Peptides : Kind::Proteins, longest, median};
    }
    // The usual line between a peptide and a protein.
    static constexpr int kLongestPeptide = 50;
    // A record longer than this lies past what the scale was fitted to (0: no such length).
    constexpr int peptideLimit() const { return kind == Kind::Peptides ? longest : 0; }
};
// "peptides", "proteins", "published table" or "not stated".
std::string_view fitBasisName(FitBasis::Kind kind);
// In words: "Fitted to peptides: median 13, longest 60 residues.", "From a published table.";
// empty when not stated.
std::string fitBasisText(const FitBasis &basis);

struct PkSet {
    std::string_view name;
    std::string_view notice;      // rich text, appended when the set is used
    std::string_view extraNotice; // plain text; empty appends nothing
    double pkCTerminus;
    double pkAsp;
    double pkGlu;
    double pkCys;
    double pkTyr;
    double pkHis;
    double pkNTerminus;
    double pkLys;
    double pkArg;
    TerminalPks nTerminal = {}; // by the first residue
    TerminalPks cTerminal = {}; // by the last residue
    // Couplings and map; nullptr for a plain scale. Only the site model (analysis/electrostatic.h)
    // reads them: the composition functions give such a scale's Henderson-Hasselbalch charge.
    const ElectrostaticTerms *electrostatic = nullptr;
    FitBasis fittedTo = {};

    bool hasTerminalRules() const { return !nTerminal.empty() || !cTerminal.empty(); }
    // The nine group pKs, in the order above.
    std::array<double, 9> groupPks() const
    {
        return {pkCTerminus, pkAsp, pkGlu, pkCys, pkTyr, pkHis, pkNTerminus, pkLys, pkArg};
    }
    void setGroupPks(const std::array<double, 9> &pks);
    bool hasElectrostatics() const { return electrostatic != nullptr; }
    // Same numbers, whatever the name and notices.
    bool sameValues(const PkSet &other) const;
};

// The published values of the scales past the window's seven:
// IPC2_protein, IPC2_peptide: L. P. Kozlowski, Nucleic Acids Res. 49 (2021) W285-W292 (IPC 2.0).
// IPC_protein, IPC_peptide: L. P. Kozlowski, Biology Direct 11 (2016) 55 (IPC).
// Grimsley: G. R. Grimsley, J. M. Scholtz, C. N. Pace, Protein Sci. 18 (2009) 247-251.
// Lehninger: D. L. Nelson, M. M. Cox, Lehninger Principles of Biochemistry.
// Bjellqvist: B. Bjellqvist et al., Electrophoresis 14 (1993) 1023-1031, and 15 (1994)
//   529-539, with the terminal pKs by first and last residue.
// Toseland: C. D. N. Toseland et al., Nucleic Acids Res. 34 (2006) D199-D203.
// Thurlkill: R. L. Thurlkill et al., Protein Sci. 15 (2006) 1214-1218.
// Nozaki: Y. Nozaki, C. Tanford, Methods Enzymol. 11 (1967) 715-734.
// Dawson: R. M. C. Dawson et al., Data for Biochemical Research, 3rd ed. (1986).
// Patrickios keeps 0 (not "absent") for Cys, Tyr and His; the charge model uses it as it stands.
// What each was fitted to (the last column): IPC2_protein and IPC2_peptide to the IPC 2.0 training
//   splits of proteins and of peptides (IPC2_peptide's lengths are those of the peptide split's
//   rows, the same as Velmora's), IPC_protein and IPC_peptide to the IPC sets of proteins and of
//   peptides, Bjellqvist to the focusing positions of proteins in immobilised pH gradients; the
//   others are tables of group pKs.
// Velmora is ours: velmora-fit --model electrostatic (2 folds, seed 1, the default loss and
//   penalties, the pH map rising and the neighbour shifts) on IPC2_peptide_75.csv, the training
//   split of the IPC 2.0 peptide data set (L. P. Kozlowski, Nucleic Acids Res. 49 (2021)
//   W285-W292), measured pIs from isoelectric-focusing studies of peptides; tools/fit-velmora
//   reproduces the row from that file's path. It is for peptides in those conditions; velmora-fit
//   fits a lab's own.
// clang-format off
inline constexpr ElectrostaticTerms kVelmoraTerms = {
    {0.1861, 0.1861, 0.1515, 0.1194, 0.0902, 0.0629, 0.0458, 0.0284, 0.0196},
    {-0.048, -0.2668, -0.2387, -0.1034, 0.2112, 0.0015, 0.0279, -0.0089, -0.0114, -0.0492, -0.2681, -0.4282, -0.5006, -0.9004},
    {-0.01, -9e-04, -0.0178, -0.055, 0.0332, -0.0476, 0.0184, 0.012, 0.1787, 0.0043, 0.004, 0.0329, -0.0255, 0.0023, -0.0217, -0.0414, -0.0304, 0.0165, 0.0634, 0.0279, -0.1153, 0,
     -0.0182, -0.0176, -0.006, -0.0234, -4e-04, -0.032, -0.0043, -0.0044, 0.1113, -0.0214, -0.0188, 0.001, 0.0039, -0.0273, 0.0655, -0.0232, -0.014, -0.016, 0.0479, 0.0199, 0.0089, 0,
     -0.001, 0.0033, -0.0094, -0.0648, 0.0687, 0.01, -0.0805, 0.0083, 0.0104, 0.0136, -0.0316, 0.0349, 0.0255, -0.004, 0.0261, 0.0078, 0.0138, 0.0025, 0.089, 0.0413, -0.1611, 0,
     -0.0369, -0.0162, -0.0648, -0.1025, -0.0137, 0.0146, 0.0536, 4e-04, 0.2509, -0.0565, -0.0453, -0.0498, -0.0252, -0.0337, 0.1902, 0.0143, -0.022, -0.047, 0.0945, -0.0278, -0.0615, 0,
     -0.0258, 0.0417, -0.0747, -0.0513, -0.0406, -0.0154, -0.0421, -0.0212, 0.0713, -0.0192, 0.018, 0.0257, 0.0386, 0.0257, 0.0207, 0.0132, 0.0113, -0.0084, 0.0547, -0.0161, 0, 0,
     -0.0248, -0.0288, 0.045, -0.0089, -0.0016, -0.0247, -0.0378, 0.0434, 0.1457, -0.0045, -0.0047, -0.0269, -0.006, -0.026, -0.0571, -0.0538, -0.0332, 0.0434, 0.0423, 0.0305, 0, 0}};
inline constexpr FitBasis kPublishedTable = {FitBasis::Kind::Table};
inline constexpr FitBasis kFitToProteins = {FitBasis::Kind::Proteins};
inline constexpr FitBasis kFitToPeptides = {FitBasis::Kind::Peptides};
// The usable rows of IPC2_peptide_75.csv: 89,313 peptides of 5 to 60 residues, median 13.
inline constexpr FitBasis kPeptideSplit = FitBasis::ofLengths(60, 13);
inline constexpr std::array<PkSet, 19> pkScales = {{
    {"EMBOSS", "pK values according <b>EMBOSS</b> were used", "",
     3.6, 3.9, 4.1, 8.5, 10.1, 6.5, 8.6, 10.8, 12.5, {}, {}, nullptr, kPublishedTable},
    {"DTASelect", "pK values according <b>DTASelect</b> were used", "",
     3.1, 4.4, 4.4, 8.5, 10.0, 6.5, 8.0, 10.0, 12.0, {}, {}, nullptr, kPublishedTable},
    {"Solomon", "pK values according <b>Solomon</b> were used", "",
     2.4, 3.9, 4.3, 8.3, 10.1, 6.0, 9.6, 10.5, 12.5, {}, {}, nullptr, kPublishedTable},
    {"Sillero", "pK values according <b>Sillero</b> were used", "",
     3.2, 4.0, 4.5, 9.0, 10.0, 6.4, 8.2, 10.4, 12.0, {}, {}, nullptr, kPublishedTable},
    {"Rodwell", "pK values according <b>Rodwell</b> were used", "",
     3.1, 3.68, 4.25, 8.33, 10.07, 6.0, 8.0, 11.5, 11.5, {}, {}, nullptr, kPublishedTable},
    {"Patrickios", "pK values according <b>Patrickios</b> were used\n",
     "Watch out, this model is highly simplified",
     4.2, 4.2, 4.2, 0, 0, 0, 11.2, 11.2, 11.2, {}, {}, nullptr, kPublishedTable},
    {"Wikipedia", "pK values according <b>Wikipedia</b> were used\n", "",
     3.65, 3.9, 4.07, 8.18, 10.46, 6.04, 8.2, 10.54, 12.48, {}, {}, nullptr, kPublishedTable},
    {"IPC2_protein", "pK values according <b>IPC2_protein</b> were used", "",
     6.065, 3.766, 4.497, 7.89, 11.491, 5.492, 5.779, 9.247, 10.223, {}, {}, nullptr, kFitToProteins},
    {"IPC2_peptide", "pK values according <b>IPC2_peptide</b> were used", "",
     2.977, 3.969, 4.504, 9.454, 9.153, 6.439, 7.947, 8.165, 11.493, {}, {}, nullptr, kPeptideSplit},
    {"IPC_protein", "pK values according <b>IPC_protein</b> were used", "",
     2.869, 3.872, 4.412, 7.555, 10.85, 5.637, 9.094, 9.052, 11.84, {}, {}, nullptr, kFitToProteins},
    {"IPC_peptide", "pK values according <b>IPC_peptide</b> were used", "",
     2.383, 3.887, 4.317, 8.297, 10.071, 6.018, 9.564, 10.517, 12.503, {}, {}, nullptr, kFitToPeptides},
    {"Grimsley", "pK values according <b>Grimsley</b> were used", "",
     3.3, 3.5, 4.2, 6.8, 10.3, 6.6, 7.7, 10.5, 12.04, {}, {}, nullptr, kPublishedTable},
    {"Lehninger", "pK values according <b>Lehninger</b> were used", "",
     2.34, 3.86, 4.25, 8.33, 10.0, 6.0, 9.69, 10.5, 12.4, {}, {}, nullptr, kPublishedTable},
    {"Bjellqvist", "pK values according <b>Bjellqvist</b> were used", "",
     3.55, 4.05, 4.45, 9.0, 10.0, 5.98, 7.5, 10.0, 12.0,
     TerminalPks{{'A', 7.59}, {'M', 7.0}, {'S', 6.93}, {'P', 8.36}, {'T', 6.82}, {'V', 7.44},
                 {'E', 7.7}},
     TerminalPks{{'D', 4.55}, {'E', 4.75}}, nullptr, kFitToProteins},
    {"Toseland", "pK values according <b>Toseland</b> were used", "",
     3.19, 3.6, 4.29, 6.87, 9.61, 6.33, 8.71, 10.45, 12.0, {}, {}, nullptr, kPublishedTable},
    {"Thurlkill", "pK values according <b>Thurlkill</b> were used", "",
     3.67, 3.67, 4.25, 8.55, 9.84, 6.54, 8.0, 10.4, 12.0, {}, {}, nullptr, kPublishedTable},
    {"Nozaki", "pK values according <b>Nozaki</b> were used", "",
     3.8, 4.0, 4.4, 9.5, 9.6, 6.3, 7.5, 10.4, 12.0, {}, {}, nullptr, kPublishedTable},
    {"Dawson", "pK values according <b>Dawson</b> were used", "",
     3.2, 3.9, 4.3, 8.3, 10.1, 6.0, 8.2, 10.5, 12.0, {}, {}, nullptr, kPublishedTable},
    {"Velmora", "pK values according <b>Velmora</b> were used", "",
     3.7164, 4.1501, 4.6457, 11, 9.9498, 6.3064, 7.8961, 8.1391, 10.8647,
     TerminalPks{{'A', 7.9359}, {'C', 7.7857}, {'D', 7.8885}, {'E', 7.8965}, {'F', 7.7704}, {'G', 7.9914}, {'H', 7.9325}, {'I', 7.8542}, {'K', 8.0629}, {'L', 7.8422}, {'M', 7.8657}, {'N', 7.8401}, {'P', 8.0365}, {'Q', 7.8355}, {'R', 7.8277}, {'S', 7.8715}, {'T', 7.824}, {'V', 7.8655}, {'W', 7.9135}, {'Y', 7.8141}},
     TerminalPks{{'A', 3.6857}, {'C', 3.4532}, {'D', 4.3344}, {'E', 3.812}, {'F', 3.7321}, {'G', 3.663}, {'H', 4.1747}, {'I', 3.9336}, {'K', 3.9181}, {'L', 3.8033}, {'M', 2.7269}, {'N', 3.8662}, {'P', 3.6879}, {'Q', 3.7585}, {'R', 3.6288}, {'S', 3.6516}, {'T', 3.3169}, {'V', 4.0041}, {'W', 3.8289}, {'Y', 3.5021}},
     &kVelmoraTerms, kPeptideSplit},
}};
// clang-format on

// How a plot tells its curves apart, by the column of the curve's scale in the run: eight
// colours (Okabe and Ito's, with a brown for their yellow, faint on white) each with a dash
// pattern of its own, so that any eight scales differ in both, to a colour-blind eye and in
// grey print alike. From the ninth on, colour and dash pair anew: no two curves share both.
struct CurveStyle {
    std::string_view colour;
    std::string_view dashes; // an SVG stroke-dasharray; empty for a solid line
};
inline constexpr std::array<CurveStyle, 8> curveStyles = {{
    {"#0072b2", ""},
    {"#d55e00", "9 3"},
    {"#009e73", "2 3"},
    {"#cc79a7", "9 3 2 3"},
    {"#e69f00", "5 5"},
    {"#000000", "9 3 2 3 2 3"},
    {"#56b4e9", "14 4"},
    {"#8c510a", "1 3"},
}};
constexpr CurveStyle curveStyleOf(std::size_t column)
{
    const std::size_t n = curveStyles.size();
    return {curveStyles[column % n].colour, curveStyles[(column + column / n) % n].dashes};
}

// The window's seven, the first rows of pkScales: what its chooser offers and its lookup finds.
struct WindowPkSets {
    static constexpr std::size_t kCount = 7;
    constexpr std::size_t size() const { return kCount; }
    constexpr const PkSet *begin() const { return pkScales.data(); }
    constexpr const PkSet *end() const { return pkScales.data() + kCount; }
    constexpr const PkSet &operator[](std::size_t i) const { return pkScales[i]; }
};
inline constexpr WindowPkSets pkSets{};

// The row of a built-in scale in pkScales, or -1 for a scale made at run time (a file, a fit).
// Tables kept per built-in scale are indexed by it.
inline int builtInRow(const PkSet &set)
{
    const std::less<const PkSet *> before;
    if (before(&set, pkScales.data()) || !before(&set, pkScales.data() + pkScales.size()))
        return -1;
    return static_cast<int>(&set - pkScales.data());
}

// The window's lookup among its seven: exact, case-sensitive match on the whole name; nullptr
// when none matches.
template <typename CharT> const PkSet *findPkSet(std::basic_string_view<CharT> name)
{
    for (const PkSet &set : pkSets) {
        if (set.name.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = static_cast<char32_t>(name[i]) == static_cast<unsigned char>(set.name[i]);
        if (same)
            return &set;
    }
    return nullptr;
}

// The command line's lookup among all of pkScales: ASCII letters match in either case.
const PkSet *findPkScale(std::string_view name);

// The built-in scales' names in the table's order, "EMBOSS, DTASelect, ...", for a message
// that lists them.
std::string pkScaleNames();
// Why findPkScale found nothing: "unknown pK set 'name'; valid names: " and the list; shown is
// the name quoted as the front end quotes a user's text (quotedText, or velmora-cli's own).
std::string unknownPkScale(std::string_view shown);

} // namespace velmora
