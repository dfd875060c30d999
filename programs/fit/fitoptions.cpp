// SPDX-License-Identifier: Apache-2.0
#include "fitoptions.h"

#include "analysis/pkfile.h"
#include "analysis/proforma.h"
#include "fit/fitnames.h"
#include "support/optionvalue.h"

#include <getopt.h>
#include <strings.h>

#ifndef VELMORA_VERSION
// The value must be a string literal, because fitVersionText joins it to its neighbours by literal
// concatenation; a build that defines the macro as a bare word would not compile.
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::fit {
namespace {

// Codes for the options without a short letter. They start at 256, above every character code, so
// none can collide with 'f', 'o', 't', 'h' or 'V', nor with the '?' and ':' that getopt_long
// returns for faults.
enum LongOnly {
    kInputFormat = 256,
    kSequenceColumn,
    kPiColumn,
    kModel,
    kLoss,
    kHuberDelta,
    kPenalty,
    kFolds,
    kSeed,
    kName,
    kProForma,
    kFixedMod,
    kPredictions,
    kNoMap,
    kNoShifts,
    kShiftPenalty
};

// With a null flag pointer getopt_long returns the fourth field, so --format and -f arrive in
// takeOption as the same 'f'. The all-zero row ends the table. getopt_long also accepts
// unambiguous abbreviations: --fo means --format unless --fold would fit too, so a new entry can
// make a prefix that used to work ambiguous.
constexpr option kLongOptions[] = {
    {"input-format", required_argument, nullptr, kInputFormat},
    {"sequence-column", required_argument, nullptr, kSequenceColumn},
    {"pi-column", required_argument, nullptr, kPiColumn},
    {"proforma", no_argument, nullptr, kProForma},
    {"fixed-mod", required_argument, nullptr, kFixedMod},
    {"format", required_argument, nullptr, 'f'},
    {"model", required_argument, nullptr, kModel},
    {"loss", required_argument, nullptr, kLoss},
    {"huber-delta", required_argument, nullptr, kHuberDelta},
    {"penalty", required_argument, nullptr, kPenalty},
    {"folds", required_argument, nullptr, kFolds},
    {"seed", required_argument, nullptr, kSeed},
    {"output", required_argument, nullptr, 'o'},
    {"name", required_argument, nullptr, kName},
    {"predictions", required_argument, nullptr, kPredictions},
    {"no-map", no_argument, nullptr, kNoMap},
    {"no-shifts", no_argument, nullptr, kNoShifts},
    {"shift-penalty", required_argument, nullptr, kShiftPenalty},
    {"threads", required_argument, nullptr, 't'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Maps a word to its enum value, or throws a message that lists the choices: for --format xml it
// reads "unknown format 'xml'; valid: text, json". T is spelled out at the calls, which lets the
// braced list of pairs convert.
template <typename T>
T choose(const char *text, const char *what,
         std::initializer_list<std::pair<const char *, T>> choices)
{
    // Collected while searching, so it is complete only once every choice has failed, which is
    // also the only case that uses it.
    std::string valid;
    for (const auto &[name, value] : choices) {
        // The whole word has to match, in any case: JSON is taken, js is not.
        if (strcasecmp(text, name) == 0)
            return value;
        valid += (valid.empty() ? "" : ", ") + std::string(name);
    }
    throw UsageError(std::string("unknown ") + what + " '" + text + "'; valid: " + valid);
}

// Unwraps a lookup by name. The caller builds the message before the call, so unknownModel or
// unknownLoss runs for a valid name as well and must cope with one.
template <typename T> T named(const std::optional<T> &value, const std::string &unknown)
{
    if (!value)
        throw UsageError(unknown);
    return *value;
}

// The rules of the pK file's reader, so the file written always loads.
void checkName(const std::string &name)
{
    if (!isPlainName(name))
        throw UsageError("--name '" + name +
                         "' is not a plain word (letters, digits and _, at most 64)");
    // Compared without regard to case, so All and ALL are refused too.
    if (strcasecmp(name.c_str(), "all") == 0)
        throw UsageError("--name 'all' is taken: it means every built-in scale");
    // A fitted scale may not share a name with a built-in one, or the name would stand for two
    // different scales.
    if (findPkScale(name))
        throw UsageError("--name '" + name + "' is the name of a built-in scale");
}

// The options that only mean something beside others, as given.
struct Given {
    // These flags record that an option was typed, which its value cannot always tell:
    // --huber-delta 0.5 stores the same number as the default given in the help. takeOption sets
    // them and checkCombinations reads them.
    bool fixed = false;
    bool huberDelta = false;
    bool penalty = false;
    bool shiftPenalty = false;
};

// One option as getopt_long returns it, its value in optarg.
void takeOption(int c, FitProgramOptions &o, Given &given, char **argv)
{
    // Cases run in command-line order and the first bad value throws, so later options are then
    // not looked at. For an option given twice the last value stands, except --fixed-mod, whose
    // uses all go to the same o.table.fixed. optarg is non-null in the cases whose table row says
    // required_argument; the others must not read it.
    switch (c) {
    case kInputFormat:
        // Auto is no choice here: it is what the format stays at without this option, and
        // takeDataFile then goes by the file name.
        o.table.format = choose<TableFormat>(
            optarg, "input format", {{"tsv", TableFormat::Tsv}, {"csv", TableFormat::Csv}});
        break;
    case kSequenceColumn:
        // required_argument only ensures that an argument is there; --sequence-column= still
        // arrives as an empty string.
        if (*optarg == '\0')
            throw UsageError("--sequence-column needs a column name or number");
        o.table.sequenceColumn = optarg;
        break;
    case kPiColumn:
        if (*optarg == '\0')
            throw UsageError("--pi-column needs a column name or number");
        o.table.piColumn = optarg;
        break;
    case kProForma:
        o.table.proforma = true;
        break;
    case kFixedMod: {
        // Returns the reason for a refusal, empty when MOD@X was taken. Whether --proforma is
        // present is left to checkCombinations, since it may come later on the command line.
        const std::string problem = addFixedModification(optarg, o.table.fixed);
        if (!problem.empty())
            throw UsageError(support::fixedModFault(optarg, problem));
        given.fixed = true;
        break;
    }
    case 'f':
        o.format = choose<ReportFormat>(
            optarg, "format", {{"text", ReportFormat::Text}, {"json", ReportFormat::Json}});
        break;
    case kModel:
        o.calibration.fit.model = named(modelNamed(optarg), unknownModel(optarg));
        break;
    case kLoss:
        o.calibration.fit.loss = named(lossNamed(optarg), unknownLoss(optarg));
        break;
    case kHuberDelta:
        // The lower limit keeps the delta above 0, where the Huber loss would be 0 for every error
        // and leave nothing to fit.
        o.calibration.fit.huberDelta = support::numberOrRefuse(optarg, "Huber delta", 0.01, 14.0);
        given.huberDelta = true;
        break;
    case kPenalty:
        // -1 stands for auto. It lies outside the accepted 0 to 1e6, so no typed number can be
        // mistaken for it, while 0 remains a real weight meaning no pull. The word is tested first
        // because the number parser would refuse it.
        o.calibration.fit.penalty = strcasecmp(optarg, "auto") == 0
                                        ? -1.0
                                        : support::numberOrRefuse(optarg, "penalty", 0.0, 1e6);
        given.penalty = true;
        break;
    case kFolds:
        // The range is checked before the cast, so the narrowing to int cannot change the value as
        // long as kMostFolds fits an int.
        o.calibration.folds = static_cast<int>(
            support::wholeOrRefuse(optarg, "fold count", kFewestFolds, kMostFolds));
        break;
    case kSeed:
        // ~0ull is the largest unsigned long long, so the whole range of the type is open to
        // seeds, 0 included.
        o.calibration.seed = support::wholeOrRefuse(optarg, "seed", 0, ~0ull);
        break;
    case 'o':
        // An empty name has to be refused here: main takes an empty output to mean that no pK file
        // was asked for, and would skip the writing without a word.
        if (*optarg == '\0')
            throw UsageError("-o needs a file name");
        o.output = optarg;
        break;
    case kPredictions:
        // As for -o, an empty name would read as no predictions wanted.
        if (*optarg == '\0')
            throw UsageError("--predictions needs a file name");
        o.predictions = optarg;
        break;
    case kNoMap:
        // Only ever cleared, never set, on the command line. checkCombinations therefore reads
        // false as "--no-map was given", which holds only while the default is true; the same goes
        // for shifts below.
        o.calibration.fit.map = false;
        break;
    case kNoShifts:
        o.calibration.fit.shifts = false;
        break;
    case kShiftPenalty:
        // The same coding as --penalty: -1 for auto, 0 for no pull at all.
        o.calibration.fit.shiftPenalty =
            strcasecmp(optarg, "auto") == 0
                ? -1.0
                : support::numberOrRefuse(optarg, "shift penalty", 0.0, 1e6);
        given.shiftPenalty = true;
        break;
    case 't':
        // 0 is refused rather than read as "all cores"; leaving the option out gives the default.
        o.calibration.threads =
            static_cast<unsigned>(support::wholeOrRefuse(optarg, "thread count", 1, 256));
        break;
    case kName:
        o.name = optarg;
        // Checked at once, so a bad name is reported before any data is read or fitted.
        checkName(o.name);
        break;
    case 'h':
        // Only noted, and parsing goes on: --help --format xml still ends in a usage error, not in
        // the help.
        o.help = true;
        break;
    case 'V':
        o.version = true;
        break;
    default:
        // Reached for '?' (unknown option) and ':' (missing argument); argv lets the message quote
        // what was typed.
        throw UsageError(support::getoptFault(c, argv));
    }
}

// Once every option is read: those the fit would not use are refused rather than ignored.
void checkCombinations(const FitProgramOptions &o, const Given &given)
{
    // These checks see the final settings, so the order of options does not matter: --fixed-mod
    // before --proforma is fine. The first conflict found is the one reported.
    if (given.fixed && !o.table.proforma)
        throw UsageError("--fixed-mod applies to --proforma only");
    // Tests the loss in force, not whether --loss was typed; --huber-delta 1 on its own passes
    // because Huber is the default.
    if (given.huberDelta && o.calibration.fit.loss != Loss::Huber)
        throw UsageError("--huber-delta does not combine with --loss squared, which has no delta");
    if (given.penalty && o.calibration.fit.model == Model::Nine)
        throw UsageError("--penalty does not combine with --model nine, which has no terminal "
                         "pKs to pull");
    // Needs no flag in Given, since map is false only after --no-map.
    if (!o.calibration.fit.map && o.calibration.fit.model != Model::Electrostatic)
        throw UsageError("--no-map needs --model electrostatic, the only model with a pH map");
    if (!o.calibration.fit.shifts && o.calibration.fit.model != Model::Electrostatic)
        throw UsageError("--no-shifts needs --model electrostatic, the only model with neighbour "
                         "shifts");
    // The second half catches --no-shifts together with --shift-penalty under the electrostatic
    // model; under another model --no-shifts has already been refused above.
    if (given.shiftPenalty &&
        (o.calibration.fit.model != Model::Electrostatic || !o.calibration.fit.shifts))
        throw UsageError("--shift-penalty needs --model electrostatic with its neighbour shifts");
}

// The one operand, the data file.
void takeDataFile(FitProgramOptions &o, int argc, char **argv)
{
    // getopt_long moves operands behind the options, so optind is now the index of the first one,
    // and "velmora-fit data.tsv --folds 10" works as well as the file last.
    if (optind >= argc)
        throw UsageError("no data file; give the table of measured pIs (or - for standard input)");
    // Names the second operand: with a.tsv b.tsv the message points at b.tsv.
    if (argc - optind > 1)
        throw UsageError("one data file at a time; '" + std::string(argv[optind + 1]) +
                         "' is one too many");
    o.file = argv[optind];
    // A format given with --input-format wins over the extension: --input-format csv data.tsv is
    // read as CSV.
    if (o.table.format == TableFormat::Auto)
        o.table.format = formatFromName(o.file);
}

} // namespace

// Reads every option first, then checks how they combine, then takes the operand. getopt_long
// keeps its state in globals (optind, opterr, optarg), so two threads must not call this at once.
FitProgramOptions parseFitOptions(int argc, char **argv)
{
    FitProgramOptions o;
    // main hands o.table to readMeasurements, so this program's spellings of the two column
    // options travel with it.
    o.table.sequenceColumnOption = "--sequence-column";
    o.table.piColumnOption = "--pi-column";
    Given given;
    // Silences getopt_long's own messages; faults reach the user once, as the UsageError that main
    // prints.
    opterr = 0;
    // Restarts the scan at the first argument, so that a second call in one process does not
    // resume where the last one stopped.
    optind = 1;
    for (;;) {
        int index = 0;
        // The leading ':' makes a missing argument come back as ':' instead of '?', which lets the
        // two faults be told apart. A letter followed by ':' takes a value.
        const int c = getopt_long(argc, argv, ":f:o:t:hV", kLongOptions, &index);
        if (c == -1)
            break;
        takeOption(c, o, given, argv);
    }
    // Returns before the checks, so --help needs no data file and tolerates options that conflict.
    // The result then has no file and unchecked settings, so a caller must test help and version
    // before using anything else.
    if (o.help || o.version)
        return o;
    checkCombinations(o, given);
    takeDataFile(o, argc, argv);
    return o;
}

std::string fitVersionText()
{
    return "velmora-fit (Velmora) " VELMORA_VERSION "\n";
}

// The limits and defaults in this text are typed out, not taken from the constants, so a change to
// a range in takeOption or to a default must be repeated here by hand.
std::string fitHelpText()
{
    // The raw string starts right at "Usage", as a line break after the parenthesis would print a
    // blank first line. It is split around modificationTable() so that the list of modifications
    // comes from the code; the first half ends with a line break so the table starts on its own
    // line. A closing parenthesis directly followed by a double quote would end the literal early.
    return R"(Usage: velmora-fit [OPTION]... FILE
Calibrate a pK scale to your own measured isoelectric points: score every built-in scale on
them, fit a model, cross-validate it, and write it as a pK file for velmora-cli --pk-file.

FILE is a table with a header row, TSV or CSV (by its extension: .csv is CSV, .tsv and .tab
are TSV; otherwise, .txt included, a tab in the header makes it TSV), as a spreadsheet saves
it: quoted fields, a byte-order mark, UTF-16 text, and semicolons with decimal commas are
understood.
The sequence column is the one named sequence, peptide or seq, the measured pI column the
one named pI, measured or experimental (case does not matter). Sequences are plain
one-letter sequences of upper-case residue letters, or ProForma with --proforma. A row whose
pI is not a number from 0 to 14, whose sequence is empty or holds anything but residue letters
(or is no valid ProForma, or has no isoelectric point), is listed on standard error with its
line and skipped; at least 20 usable rows are needed. - reads standard input.

The report on standard output gives, for every built-in scale, the root mean square error
(RMSE), the mean absolute error, the largest error and the share of rows within 0.5 pH of
the measurement, best first; then the fitted model's training and K-fold cross-validated
errors (each row predicted by a model fitted without it), and the fitted pKs.

Options:
      --input-format=F     tsv or csv, whatever the file name says
      --sequence-column=C  the sequence column, by header name or 1-based number
      --pi-column=C        the measured pI column, by header name or 1-based number
      --proforma           sequences in ProForma notation: modifications that change
                           the charge (phosphate, acetylated N-terminus, amidated
                           C-terminus, ...) count, with their groups' own pKs
      --fixed-mod=MOD@X[,Y...]  with --proforma, MOD (a Unimod name or UNIMOD:n) on
                           every residue X, N-term or C-term (Carbamidomethyl@C after
                           alkylation); repeatable; the same as a <[MOD]@X> prefix
  -f, --format=FORMAT      text (default) or json (one object)
      --model=MODEL        terminal (default): the nine group pKs plus a pK of the
                           N-terminal amine for each first residue and of the C-terminal
                           carboxyl for each last residue; nine: the nine group pKs only;
                           electrostatic: the terminal model's pKs, each group seeing the
                           pH shifted by the charges up to 8 residues away (couplings
                           w_0..w_8, solved self-consistently), and a pH-scale map
      --no-map             with --model electrostatic, no pH-scale map: for data measured
                           on another pH scale than the one to predict
      --no-shifts          with --model electrostatic, no neighbour shifts: each group's
                           pK is its group's whatever the residues beside it
      --shift-penalty=W    pull of each neighbour shift toward 0, counted like W rows;
                           auto (default) is (s / 0.022)^2, chosen by cross-validation
      --loss=LOSS          huber (default): squares of errors up to the Huber delta,
                           linear beyond, so a few wrong measurements cannot drag the fit;
                           squared: plain least squares
      --huber-delta=D      where the Huber loss turns linear, in pH (default 0.5)
      --penalty=W          pull of each per-residue terminal pK toward its group's pK,
                           counted like W rows: a residue that ends many rows moves
                           freely, one that ends few stays near the group value; 0 lets
                           them go free; auto (default) is (s / 0.5)^2, s being the noise
                           of the measurements as a first fit shows it (a robust estimate)
      --folds=K            cross-validation folds, 2 to 1000 (default 5); the rows of
                           one sequence share a fold, so no peptide measured twice is
                           predicted by a model that saw it
      --seed=N             seed of the random assignment of rows to folds (default 1)
  -t, --threads=N          fits run side by side, the folds' and the one on all rows, on
                           up to N threads (default: the cores available); the figures
                           are the same whatever N is
  -o, --output=FILE        write the fitted model as a pK file (- for standard output,
                           and the report goes to standard error), with the longest
                           and median length of the rows used (fitted.longest,
                           fitted.median): velmora-cli notes longer records
      --name=NAME          the fitted scale's name in that file, a plain word (default
                           fitted); velmora-cli prints it as the column pI_NAME
      --predictions=FILE   write every usable row as TSV: its line, sequence and measured
                           pI, the starting scale's, the fitted model's and the
                           cross-validated prediction, and its fold (to find outliers;
                           - for standard output, as for -o)
  -h, --help               display this help and exit
  -V, --version            output version information and exit

The fit minimises the loss of the difference between each row's measured pI and the exact
root of the charge model (Levenberg-Marquardt with the analytic derivative of the root),
starting from the built-in scale that fits the rows best. Each group pK stays within a
chemically sensible range (C-terminus 1.5-6.5, Asp 2.5-5.5, Glu 3-6, Cys 6-11, Tyr
8.5-12, His 4.5-8, N-terminus 5.5-10.5, Lys 8-12.5, Arg 9.5-14; a terminal residue's pK
within 2 of its group's) and is held toward the starting scale with the weight (s / 1)^2,
so a group that the rows hardly see keeps its published value. pKs are rounded to 0.0001,
and every figure reported is that of the rounded model. Cross-validation repeats all of
it, the choice of the starting scale included, without the held-out rows.

The pK file holds comment lines (#) naming the data file, the row count, the model and both
RMSEs, then one 'key value' line each for name, c_term, asp, glu, cys, tyr, his, n_term,
lys, arg, and n_term.X and c_term.X for each residue X that began or ended a row; the
electrostatic model adds coupling.0 to coupling.8, map.3.5 to map.10 and the neighbour
shifts that are not 0 (shift.acid.before.X, shift.acid.after.X, shift.base.before.X,
shift.base.after.X, shift.n_term.X, shift.c_term.X; X a residue letter, end or other).

The electrostatic model: a group g at residue i_g sees phi_g = pH - pK_g + the sum over the
other groups h within 8 residues of w_d q_h (d = |i_g - i_h|), and its charge is q_g = b_g -
1 / (1 + 10^-phi_g) (b = 1 for a base, 0 for an acid); the charges are solved together at
every pH. The couplings fall with distance and are never negative (each step of the decay is
held toward 0 with the weight (s / 0.1)^2), and ln10 / 4 times the largest sum of them one
group can see (its row sum) stays below 1, the bound under which every chain has one
self-consistent charge at each pH and one root: couplings that would cross it are scaled
down as a whole onto it. The pH-scale map models the lab's pH scale (its
gradient, its fractions), which is not quite the true one: the reported pI is x + c(x), x the
root of the model's charge and c linear between knots every 0.5 pH from 3.5 to 10 and flat
outside, held toward 0 with the weight (s / 0.5)^2 and toward a straight line with (s /
0.05)^2 at each knot; the report prints it. The map is a change of the pH scale, so x + c(x)
rises: its slope 1 + c'(x) stays between 0.2 and 5 between every two knots, a bound of the
fit, not a penalty. Fit with --no-map when the measurements come from another pH scale than
the one the model is to predict. Neighbour shifts move each group's pK by the residues
beside it: a side chain's by one shift for the residue before it and one for the residue
after it (each of the twenty, the chain's end, or another letter), shared by all acidic
side chains and by all basic ones; the N-terminal amine's by the second residue, the
C-terminal carboxyl's by the second-last: 132 shifts, each held toward 0 (see
--shift-penalty) and within -2 to 2; the report prints them, and the pK file holds those
that are not 0 as shift.KIND.X. With --proforma the groups that modifications take away or
bring sit at their residue; those they bring take no shift.

Modifications --proforma knows (name, Unimod number, site, average and monoisotopic mass
shift, what they do to the charge):
)" + modificationTable() +
           R"(
Exit status:
  0  the model was fitted (and written)
  1  bad input: a file that cannot be read, a table without the columns, fewer than 20
     usable rows, or a pK file that cannot be written (the report is printed all the same)
  2  bad command line

Examples:
  velmora-fit measured.tsv
  velmora-fit --model nine --loss squared --folds 10 offgel.csv
  velmora-fit --model electrostatic --folds 2 -o lab.pk --name lab ief.csv
  velmora-fit -o lab.pk --name lab measured.tsv && velmora-cli --pk-file lab.pk --exact new.fasta
)";
}

} // namespace velmora::fit
