// SPDX-License-Identifier: Apache-2.0
#include "options.h"

#include "analysis/modfile.h"
#include "analysis/pkfile.h"
#include "analysis/proforma.h"
#include "support/optionvalue.h"
#include "text/cores.h"
#include "text/pkfileread.h"
#include "text/textescape.h"

#include "rows/inputnames.h"
#include "rows/pipeline.h"
#include "rows/rowformatter.h"
#include "rows/runrules.h"
#ifdef VELMORA_STRUCTURE
#include "structure/structurerun.h"
#endif

#include <algorithm>
#include <getopt.h>
#include <strings.h>

#ifndef VELMORA_VERSION
// Turns the command line into an Options value, or throws UsageError or PkFileError with the
// reason it cannot be run. parseOptions loops over getopt_long and hands each option to
// takeOption, which fills Options directly and leaves in Parsing what can be settled only once
// every option is read. After the loop the order counts: fixed modifications, refusal of unused
// and conflicting options, the default scale, names looked up in the final list of sets, and last
// the clashes over standard input. The help and version texts are built here too.
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::cli {
namespace {

// Codes for the options without a short letter. They start at 256, above every character code, so
// none can be taken for a short option such as 's' in takeOption or optionName.
enum LongOnly {
    kChargeAt = 256,
    kExact,
    kCurve,
    kStep,
    kPlot,
    kNoHeader,
    kInput,
    kGel,
    kGelSet,
    kPkFile,
    kListSets,
    kShowSet,
    kDecimals,
    kProForma,
    kFixedMod,
    kMono,
    kGroups,
    kGroupFile,
    kModFile,
};

// A new option needs a row here, a case in takeOption and, where it does not go with others, a
// test in refuseUnused or checkCombinations. optionName searches the table from code to name, so
// each code may stand in one row only. The row of nulls ends the table for getopt_long.
constexpr option kLongOptions[] = {
    {"set", required_argument, nullptr, 's'},
    {"format", required_argument, nullptr, 'f'},
    {"charge-at", required_argument, nullptr, kChargeAt},
    {"exact", no_argument, nullptr, kExact},
    {"decimals", required_argument, nullptr, kDecimals},
    {"curve", no_argument, nullptr, kCurve},
    {"step", required_argument, nullptr, kStep},
    {"plot", required_argument, nullptr, kPlot},
    {"gel", required_argument, nullptr, kGel},
    {"gel-set", required_argument, nullptr, kGelSet},
    {"threads", required_argument, nullptr, 't'},
    {"no-header", no_argument, nullptr, kNoHeader},
    {"input", required_argument, nullptr, kInput},
    {"pk-file", required_argument, nullptr, kPkFile},
    {"list-sets", no_argument, nullptr, kListSets},
    {"show-set", required_argument, nullptr, kShowSet},
    {"proforma", no_argument, nullptr, kProForma},
    {"fixed-mod", required_argument, nullptr, kFixedMod},
    {"mono", no_argument, nullptr, kMono},
    {"groups", no_argument, nullptr, kGroups},
    {"group-file", required_argument, nullptr, kGroupFile},
    {"mod-file", required_argument, nullptr, kModFile},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The names of the built-in scales for --help, wrapped under the option's text.
std::string setNamesHelp()
{
    // The column where helpText starts the descriptions of the options, so that the names line up
    // under the text of --set.
    const std::string indent(23, ' ');
    std::string out;
    std::string line = indent;
    for (const PkSet &set : pkScales) {
        // The comma is part of the word, so no line can begin with one. The last scale is
        // recognised by its address and gets none.
        const std::string word = std::string(set.name) + (&set == &pkScales.back() ? "" : ",");
        // The 1 stands for the space before the word. A line of 80 characters still takes a word
        // of 5 (80 + 1 + 5 = 86), but one of 6 starts a new line.
        if (line.size() + 1 + word.size() > 86) {
            out += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
    }
    // The loop writes a line out only when the next word does not fit, so the last one is still
    // waiting here.
    return out + line + "\n";
}

// Each scale of -s, 'all' and --pk-file goes through here, so addRunScale judges them all against
// the columns chosen so far. Its refusal is a text, empty on success, which becomes the exception
// main reports with exit status 2.
void addSet(std::vector<const PkSet *> &sets, const PkSet *set)
{
    const std::string problem = rows::addRunScale(sets, set);
    if (!problem.empty())
        throw UsageError(problem);
}

bool namesStandardInput(const std::vector<std::string> &files)
{
    return std::find(files.begin(), files.end(), "-") != files.end();
}

// Loads a scale and adds its column at once, which is what keeps the columns in the order in which
// -s and --pk-file were typed.
void addPkFile(Options &options, const std::string &path)
{
    // The first read has run standard input to its end, so a second one is refused before it could
    // try to parse what is left.
    if (path == "-" && namesStandardInput(options.pkFileNames))
        throw UsageError("--pk-file - is given twice; standard input is read once");
    PkFile file = text::readPkFile(path);
    if (!file.scale)
        throw PkFileError(file.error);
    // Names are compared without regard to case because --show-set and --gel-set look them up that
    // way: with both My_Lab and my_lab loaded, the second could not be reached. The message points
    // at the line of the file that holds the name.
    for (const auto &loaded : options.pkFiles)
        if (strcasecmp(loaded->name().c_str(), file.scale->name().c_str()) == 0)
            throw PkFileError(text::displayName(path) + ":" + std::to_string(file.nameLine) +
                              ": name '" + file.scale->name() +
                              "' is taken by an earlier --pk-file");
    // output.sets holds bare pointers, so pkFiles has to own the scale on the heap. When the
    // vector grows or Options is moved or copied, the shared_ptr moves or is copied and the PkSet
    // stays where it is. For the same reason the column is added only after this line, from the
    // stored scale and not from file.
    options.pkFiles.push_back(std::make_shared<const OwnedPkSet>(std::move(*file.scale)));
    options.pkFileNames.emplace_back(path);
    addSet(options.output.sets, &options.pkFiles.back()->set());
}

// The -s option. Only built-in scales are looked up: a --pk-file scale already has its column from
// addPkFile and is not chosen by name here.
void addSet(std::vector<const PkSet *> &sets, const char *name)
{
    if (strcasecmp(name, "all") == 0) {
        // 'all' goes through the pointer overload scale by scale, in the order of the table, so
        // the same refusals apply as for scales named singly.
        for (const PkSet &set : pkScales)
            addSet(sets, &set);
        return;
    }
    // Case does not matter on the command line; the columns use the table's spelling.
    if (const PkSet *set = findPkScale(name)) {
        addSet(sets, set);
        return;
    }
    throw UsageError(unknownPkScale("'" + std::string(name) + "'") + ", all");
}

// The gel shows one of the run's own sets, so its pIs are the very ones of the table.
std::size_t gelSetIndex(const std::vector<const PkSet *> &sets, const std::string &name)
{
    // No name was given, so the gel takes the first set. There is one, because parseOptions puts
    // in the default scale before it calls this.
    if (name.empty())
        return 0;
    std::string names;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // strncasecmp alone would accept a prefix: for Sol it compares three letters and would
        // match Solomon. Equal lengths rule that out, and the explicit count means neither text
        // has to end in a null.
        if (sets[i]->name.size() == name.size() &&
            strncasecmp(sets[i]->name.data(), name.data(), name.size()) == 0)
            return i;
        // Gathers the names passed over, so that by the time nothing has matched the message can
        // list every set of the run.
        names += (i > 0 ? ", " : "") + std::string(sets[i]->name);
    }
    throw UsageError("--gel-set '" + name + "' is not a set of this run (" + names +
                     "); add it with -s");
}

// A built-in scale or one of the run's --pk-file scales, whichever option came first.
const PkSet *shownSet(const Options &options, const char *name)
{
    // Called after the option loop, when pkFiles is complete. That is why parsing keeps only the
    // name until then.
    if (const PkSet *set = findPkScale(name))
        return set;
    for (const auto &loaded : options.pkFiles)
        if (strcasecmp(loaded->name().c_str(), name) == 0)
            return &loaded->set();
    std::string names = pkScaleNames();
    for (const auto &loaded : options.pkFiles)
        names += ", " + loaded->name();
    throw UsageError(std::string("unknown pK set '") + name +
                     "' for --show-set; valid names: " + names);
}

// Gives the long spelling whichever was typed, so -t is reported as --threads. A code without a
// row gives an empty string, but takeOption throws on such codes before any check asks for their
// name.
std::string optionName(int c)
{
    for (const option &o : kLongOptions)
        if (o.name != nullptr && o.val == c)
            return std::string("--") + o.name;
    return {};
}

// What parsing keeps beside the options until every option is read.
struct Parsing {
    std::vector<std::string> chargeAtTexts; // as typed, for messages
    // Becomes an index once the list of sets is final; until then empty means that no set was
    // named.
    std::string gelSet;
    // Points into argv, as optarg does, so it needs no copy. Null means not given, while an empty
    // name is still a request and fails in shownSet.
    const char *showSet = nullptr;
    // In the order of the command line, repeats included, so refuseUnused names the first option
    // that does not fit.
    std::vector<int> given; // the options, as getopt_long returns them
    // Group files leave no list of names behind to search later, as pkFileNames and modFileNames
    // do, so the one fact the final check needs is kept here.
    bool groupFileFromStandardInput = false;
    std::vector<std::string> fixedMods; // applied once every --mod-file is read

    // Tells an option given with its default value from one not given. After --step 0.1, the
    // default by the help text, options.output.step cannot show the difference, yet
    // checkCombinations must refuse it without --curve or --plot.
    bool gave(int c) const { return std::find(given.begin(), given.end(), c) != given.end(); }
};

// An option the run would not use is refused rather than ignored, naming the option that
// makes it unused. firstFile: the first input named on the command line, or null.
void refuseUnused(const Options &options, const Parsing &parsing, const char *firstFile)
{
    // With both modes given, --list-sets is taken as the mode, and the loop then finds --show-set
    // unused and refuses the pair.
    if (options.listSets || parsing.showSet != nullptr) {
        const char *mode = options.listSets ? "--list-sets" : "--show-set";
        const char *what = options.listSets ? "prints the table of scales" : "prints a pK file";
        for (const int c : parsing.given) {
            // The mode's own code has to count as used, or each mode would refuse itself.
            // --pk-file serves both, since its scales can be listed and shown; --no-header serves
            // only the table, as a pK file has no header row.
            const bool used = c == kPkFile || c == (options.listSets ? kListSets : kShowSet) ||
                              (c == kNoHeader && options.listSets);
            if (!used)
                throw UsageError(optionName(c) + " does not combine with " + mode + ", which " +
                                 what + " and reads no input");
        }
        if (firstFile != nullptr)
            throw UsageError(std::string(mode) + " reads no input; '" + firstFile +
                             "' would not be read");
    }
    // --plot is still allowed beside --curve, and it changes the answer for --exact: --curve
    // --exact is refused, --curve --exact --plot c.svg is not.
    if (options.output.curve) {
        // The plot marks the pIs, --exact's among them; the curve's rows have neither pI nor mass.
        if (options.output.exact && options.plot.empty())
            throw UsageError("--exact does not combine with --curve, whose rows have no pI "
                             "(it acts on the pIs of --plot)");
        // Asked of parsing, because options.output.decimals holds a number whether or not the
        // option was given.
        if (parsing.gave(kDecimals))
            throw UsageError("--decimals does not combine with --curve, whose rows have no pI");
        if (options.output.mono)
            throw UsageError("--mono does not combine with --curve, whose rows have no mass");
    }
}

// The position in rows::kFormats is cast straight to the enum, so the rows of that table must
// stand in the order of the values of rows::Format. Reordering one without the other would write
// the wrong format without any error.
rows::Format formatNamed(const char *name)
{
    std::string valid;
    for (std::size_t i = 0; i < std::size(rows::kFormats); ++i) {
        if (strcasecmp(name, std::string(rows::kFormats[i].name).c_str()) == 0)
            return static_cast<rows::Format>(i);
        valid += (i > 0 ? ", " : "") + std::string(rows::kFormats[i].name);
    }
    throw UsageError(std::string("unknown format '") + name + "'; valid formats: " + valid);
}

input::InputFormat inputNamed(const char *name, bool &structures)
{
    // Cleared on each call so that the last --input decides: after --input smiles --input fasta
    // the run reads sequences again.
    structures = false;
    if (const std::optional<input::InputFormat> format = rows::inputNamed(name))
        return *format;
    if (strcasecmp(name, "smiles") == 0) {
#ifdef VELMORA_STRUCTURE
        // This flag is what sends computeRows to the structure run, which is handed the files but
        // not options.input. checkCombinations reads the flag too, to let --groups and
        // --group-file through.
        structures = true;
        return input::InputFormat::Lines;
#else
        // Kept apart from the unknown names below, so that a build without RDKit says why the
        // input is refused and does not call it a misspelling.
        throw UsageError("--input smiles needs RDKit, and this velmora-cli was built without it");
#endif
    }
    throw UsageError(std::string("unknown input '") + name +
                     "'; valid inputs: " + rows::inputNames() + ", smiles");
}

// A --mod-file's modifications beside those read so far: a fault names the file and line.
void addModFile(Options &options, const std::string &path)
{
    // The name is added to modFileNames only after the file has been read and parsed, so this
    // finds earlier uses of standard input and not the present one.
    if (path == "-" && namesStandardInput(options.modFileNames))
        throw UsageError("--mod-file - is given twice; standard input is read once");
    std::string text;
    std::string error;
    if (!text::readSmallFile(path, kLargestModFile, "mod file", text, error))
        throw PkFileError(error);
    // One collection serves every --mod-file. It is made with the first and passed to parseModFile
    // again for each later one, which adds to what is there.
    if (!options.modifications)
        options.modifications = std::make_shared<FileModifications>();
    error = parseModFile(text, text::displayName(path), *options.modifications);
    if (!error.empty())
        throw PkFileError(error);
    options.modFileNames.push_back(path);
    // Registers the collection before parseOptions resolves the --fixed-mod names. A bare pointer
    // is handed over, so options.modifications has to stay alive while modifications are looked
    // up; main keeps its Options until the run is over.
    useFileModifications(options.modifications.get());
}

// A --group-file's rules over the table so far: a fault names the file and line.
void addGroupFile(Options &options, const std::string &path)
{
#ifdef VELMORA_STRUCTURE
    std::string error;
    // The table so far goes in, null at the first file, and the result takes its place, so several
    // files build on one another in the order typed. On failure options.groupTable is left as it
    // was.
    std::shared_ptr<const structure::GroupTable> table =
        structure::readGroupFile(path, options.groupTable.get(), error);
    if (!table)
        throw PkFileError(error);
    options.groupTable = std::move(table);
#else
    (void)options;
    // The option stays in kLongOptions in this build too, so the user learns what is lacking and
    // is not told that the option is unknown.
    throw UsageError("--group-file " + path +
                     ": structures need RDKit, and this velmora-cli was built without it");
#endif
}

void addChargeAt(Options &options, Parsing &parsing, const char *text)
{
    // Done before the comparison and before the value is stored, so both see 0 where -0 was typed.
    const double pH =
        support::numberOrRefuse(text, "pH", 0.0, 14.0) + 0.0; // -0 is 0, in its name too
    // Two columns of one name would be one JSON key with two values.
    const long same = rows::sameChargeColumns(options.output.chargeAt, pH);
    // Negative when there is no such column, otherwise an index into chargeAt and equally into
    // chargeAtTexts, which grow together below and must stay in step. With 7.4 stored, a second
    // 7.40 finds index 0, and the message quotes both spellings.
    if (same >= 0)
        throw UsageError("--charge-at '" + parsing.chargeAtTexts[static_cast<std::size_t>(same)] +
                         "' and '" + text + "' " + rows::sameChargeColumnsReason(pH));
    options.output.chargeAt.push_back(pH);
    parsing.chargeAtTexts.emplace_back(text);
}

// One option as getopt_long returns it, its value in optarg.
void takeOption(int c, Options &options, Parsing &parsing, char **argv)
{
    // Options with a single value overwrite it, so the last one counts: -f csv -f json writes
    // JSON. -s, --pk-file, --group-file, --mod-file, --fixed-mod and --charge-at add to what came
    // before.
    switch (c) {
    case 's':
        addSet(options.output.sets, optarg);
        break;
    case 'f':
        options.output.format = formatNamed(optarg);
        break;
    case kPkFile:
        addPkFile(options, optarg);
        break;
    case kListSets:
        options.listSets = true;
        break;
    case kShowSet:
        parsing.showSet = optarg;
        break;
    case kInput:
        options.input = inputNamed(optarg, options.structures);
        break;
    case kGroups:
        options.groups = true;
        break;
    case kGroupFile:
        if (std::string_view(optarg) == "-" && parsing.groupFileFromStandardInput)
            throw UsageError("--group-file - is given twice; standard input is read once");
        // Once true it stays true. A later --group-file with an ordinary name must not clear it,
        // because parseOptions still has to compare it with the input.
        parsing.groupFileFromStandardInput =
            parsing.groupFileFromStandardInput || std::string_view(optarg) == "-";
        addGroupFile(options, optarg);
        break;
    case kProForma:
        options.proforma = true;
        break;
    case kFixedMod:
        parsing.fixedMods.emplace_back(optarg);
        break;
    case kModFile:
        addModFile(options, optarg);
        break;
    case kMono:
        options.output.mono = true;
        break;
    case kChargeAt:
        addChargeAt(options, parsing, optarg);
        break;
    case kExact:
        options.output.exact = true;
        break;
    case kDecimals:
        // 9 is also the largest count formatFixed is written for, and within these bounds the cast
        // to int loses nothing.
        options.output.decimals =
            static_cast<int>(support::wholeOrRefuse(optarg, "decimal count", 4, 9));
        break;
    case kCurve:
        options.output.curve = true;
        break;
    case kStep:
        // The lower bound lies above zero so that stepping along the pH axis moves forward; at
        // 0.001 a span of 14 pH units takes 14000 steps.
        options.output.step = support::numberOrRefuse(optarg, "step", 0.001, 14.0);
        break;
    case kPlot:
        // An empty options.plot means no plot in the later checks and in computeRows, so an empty
        // name would drop the request without a word. --gel is treated the same way.
        if (*optarg == '\0')
            throw UsageError("--plot needs a file name");
        options.plot = optarg;
        break;
    case kGel:
        if (*optarg == '\0')
            throw UsageError("--gel needs a file name");
        options.gel = optarg;
        break;
    case kGelSet:
        parsing.gelSet = optarg;
        break;
    case 't':
        // The bounds are applied before the cast, so a negative number cannot turn into a huge
        // unsigned one.
        options.threads = static_cast<unsigned>(
            support::wholeOrRefuse(optarg, "thread count", 1, rows::kMostThreads));
        break;
    case kNoHeader:
        options.output.header = false;
        break;
    case 'h':
        // Only noted here: the options after it are still parsed, so an unknown one behind --help
        // ends in a usage error and not in the help text.
        options.help = true;
        break;
    case 'V':
        options.version = true;
        break;
    default:
        // Takes the codes getopt_long returns for an unknown option and for an absent value. argv
        // goes along so that the message can quote what was typed.
        throw UsageError(support::getoptFault(c, argv));
    }
}

// The options that only mean something beside others, once all are read.
void checkCombinations(const Options &options, const Parsing &parsing)
{
    if (parsing.gave(kDecimals) && !options.output.exact)
        throw UsageError("--decimals applies to --exact only");
    // Either use is enough, because --plot draws its curves with the same step that --curve
    // prints.
    if (parsing.gave(kStep) && !options.output.curve && options.plot.empty())
        throw UsageError("--step applies to --curve and --plot only");
    if (options.output.curve && !options.output.chargeAt.empty())
        throw UsageError("--charge-at does not combine with --curve, which gives every pH");
    if (!parsing.gelSet.empty() && options.gel.empty())
        throw UsageError("--gel-set applies to --gel only");
    // Only the gel is refused beside --curve. A plot draws the curves themselves, so --curve
    // --plot stays possible.
    if (!options.gel.empty() && options.output.curve)
        throw UsageError("--gel draws isoelectric points, which --curve does not compute");
    // --fixed-mod is enough without --proforma, since its names are looked up among the
    // modifications of the file as well.
    if (parsing.gave(kModFile) && !options.proforma && !parsing.gave(kFixedMod))
        throw UsageError("--mod-file applies to --proforma and --fixed-mod only");
    // Tested once all options are read, so it does not matter whether --input smiles stands before
    // or after --groups.
    for (const int c : {kGroups, kGroupFile})
        if (parsing.gave(c) && !options.structures)
            throw UsageError(optionName(c) + " applies to --input smiles only");
    if (options.structures) {
        // computeStructureRows draws no gel or plot and passes no modifications on, so these
        // options would otherwise be dropped without notice.
        for (const int c : {kProForma, kFixedMod, kModFile, kCurve, kPlot, kGel})
            if (parsing.gave(c))
                throw UsageError(optionName(c) + " does not combine with --input smiles");
    }
}

} // namespace

// --pk-file, --mod-file and --group-file are read while the line is still being parsed, so a fault
// in one of them is reported before a mistake in an option further right. The sequence or
// structure files are only named here, not opened.
Options parseOptions(int argc, char **argv)
{
    Options options;
    options.threads = text::availableCores();
    Parsing parsing;
    // Keeps getopt_long from printing messages of its own; its faults come back as codes, which
    // takeOption turns into a UsageError.
    opterr = 0;
    // getopt keeps its position in a global variable. Setting it back lets a second call in the
    // same process start from the first argument again.
    optind = 1;
    for (;;) {
        int index = 0;
        // The ':' at the front makes getopt_long return ':' for an option without its value and
        // '?' for an unknown one, so that the two can be told apart.
        const int c = getopt_long(argc, argv, ":s:f:t:hV", kLongOptions, &index);
        if (c == -1)
            break;
        parsing.given.push_back(c);
        takeOption(c, options, parsing, argv);
    }
    // Waiting until here lets --fixed-mod MyPhospho@S stand to the left of the --mod-file that
    // defines MyPhospho. A refusal comes back as text, empty on success, and the loop stops at the
    // first.
    for (const std::string &fixed : parsing.fixedMods) {
        const std::string problem = addFixedModification(fixed, options.fixedModifications);
        if (!problem.empty())
            throw UsageError(support::fixedModFault(fixed, problem));
    }
    // Skipped for --help and --version, which would otherwise be refused themselves beside
    // --list-sets. The combinations below are checked even then.
    if (!options.help && !options.version)
        refuseUnused(options, parsing, argc - optind > 0 ? argv[optind] : nullptr);
    checkCombinations(options, parsing);
    // --pk-file alone gives its own columns only.
    if (options.output.sets.empty())
        options.output.sets.push_back(&pkScales[0]);
#ifdef VELMORA_STRUCTURE
    // Any --group-file has already left its table here, so the built-in one is fetched only when
    // none was given.
    if (options.structures && !options.groupTable)
        options.groupTable = structure::GroupTable::builtIn();
#endif
    // Needs the final list with the default scale in it, because writeGel uses the index on
    // output.sets without a check. It also lets --gel-set name the default scale when there is no
    // -s at all.
    options.gelSet = gelSetIndex(options.output.sets, parsing.gelSet);
    if (parsing.showSet != nullptr)
        options.showSet = shownSet(options, parsing.showSet);
    // getopt_long has moved optind past the options, so what remains are the inputs, kept in the
    // order typed; the rows follow that order.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    // From here on files is not empty, and no file at all looks the same as a typed - to the
    // checks below. So --mod-file - with --proforma and no FILE is refused, as both would read
    // standard input.
    if (options.files.empty())
        options.files.emplace_back("-");
    if (parsing.groupFileFromStandardInput && namesStandardInput(options.files))
        throw UsageError("--group-file - and the input both read standard input; name the "
                         "input's file");
    if (namesStandardInput(options.modFileNames) && namesStandardInput(options.files))
        throw UsageError("--mod-file - and the input both read standard input; name the "
                         "input's file");
    // The two listing modes read no input, so the - filled in above does no harm there: --pk-file
    // - --list-sets is accepted, while --pk-file - alone is refused.
    if (namesStandardInput(options.pkFileNames) && namesStandardInput(options.files) &&
        !options.listSets && parsing.showSet == nullptr)
        throw UsageError("--pk-file - and the input both read standard input; name the "
                         "input's file");
    return options;
}

// The version is joined to its neighbours as adjacent string literals, so a build that defines
// VELMORA_VERSION has to give it as a quoted string.
std::string versionText()
{
    return "velmora-cli (Velmora) " VELMORA_VERSION "\n";
}

// Raw literals with two generated pieces between them, the scale names and the table of
// modifications, so those lists follow the tables in the program. Inside the literals each space
// and line end is printed as it stands, and \t appears as a backslash and a t. A closing
// parenthesis followed directly by a double quote would end the literal, so the text must not
// contain one. setNamesHelp ends with a line feed, which is why the next literal starts with the
// indent of --pk-file.
std::string helpText()
{
    return R"(Usage: velmora-cli [OPTION]... [FILE]...
Compute the residue count, average mass and isoelectric point of every protein in FASTA files,
with the same numbers as the Velmora window.

Each FILE holds FASTA records, or a raw sequence without any '>' line, which counts as one
record named after the file. gzip-compressed input is recognised by its content and read
transparently. With no FILE, or when FILE is -, read standard input (a raw sequence there is
named "-").

One row per record goes to standard output: the id (the first word of the header), the
residue count, the count of skipped characters (neither residue letters nor white space), the
average mass in daltons and the isoelectric point under each chosen pK set. Residues are the
upper-case letters of the window's residue table; everything else is skipped. A no-break
space (U+00A0) is white space, as in the window: before a header's '>' too. A record without
any residue gets NA (null in JSON) for its mass, pI and charges, and a warning on standard
error.
In TSV, a tab, line feed, carriage return or backslash in an id (a file name can hold them)
is written as \t, \n, \r or \\.

Options:
  -s, --set=NAME       pK scale to use; repeat for more columns, 'all' for every
                       built-in one, in this order (default EMBOSS, unless a
                       --pk-file is given; case does not matter):
)" + setNamesHelp() +
           R"(      --pk-file=FILE   add a column for the scale in FILE (see pK files below; - is
                       standard input, which the input then cannot be); repeatable;
                       columns follow the order of -s and --pk-file
      --list-sets      print the name, the nine pKs, whether it has terminal rules
                       and what it was fitted to (peptides, proteins or a published
                       table) of every scale (built-in and --pk-file) as TSV; exit
      --show-set=NAME  print the scale NAME as a pK file, terminal rules included;
                       exit
  -f, --format=FORMAT  tsv (default), csv, or json (one object per line)
      --input=INPUT    fasta (default), or lines: a peptide list, one record per
                       line, whose first word is both its sequence and its id (the
                       word's first 65536 bytes, where it is longer), or smiles:
                       one structure per line, SMILES then optionally a tab or
                       spaces and its name (see Structures below)
      --groups         with --input smiles, add a column per set listing the
                       ionisable groups found, name and pK, in atom order
      --group-file=FILE  with --input smiles, add or replace group rules (the
                       format of the built-in table, below); repeatable
      --proforma       read sequences as ProForma 2.0: modifications change the
                       charge model and the masses (see Modifications below)
      --fixed-mod=MOD@X[,Y...]  MOD (a Unimod name or UNIMOD:n) on every residue X,
                       N-term or C-term; repeatable; the same as a <[MOD]@X> prefix;
                       without --proforma the sequence is read by the window's rules
      --mod-file=FILE  add the modifications of FILE (see Mod files below), which
                       --proforma and --fixed-mod may then name; repeatable
      --mono           add a mono_mass column: the monoisotopic mass, five decimals
      --charge-at=PH   add the net charge at PH under each set; repeatable (PH is
                       the measured pH, the pI's axis; see pK files for a map)
      --exact          give the true root of the charge model (within 1e-6, four
                       decimals) instead of the window's ten-step value, which can be
                       off by up to 0.0074 under every scale (with a pH map the search
                       runs on the measured pH axis)
      --decimals=N     decimals of the --exact pIs, 4 to 9 (default 4); 6 and more
                       show the root to its full accuracy
      --curve          instead of the table, print the titration curve of each record:
                       id, pH and the net charge under each set (on the pI's pH axis,
                       so each curve crosses zero at its set's pI)
      --step=STEP      pH step of --curve and --plot, from 0.001 to 14 (default 0.1)
      --plot=FILE.svg  draw the curves of the first record that has residues, one per
                       set, with the isoelectric points marked, as an SVG file (- is
                       standard output, after the rows)
      --gel=FILE.svg   draw a virtual 2-D gel of all records as an SVG file (- as
                       for --plot): pI against average mass (log scale), one point
                       per record up to 5000 records, a density map beyond; records
                       with NA are counted
      --gel-set=NAME   the set the gel shows, one of the run's -s or --pk-file sets
                       (default: the first)
  -t, --threads=N      worker threads (default: the cores available); rows stay in
                       input order whatever N is. gzip input is inflated on one more
                       thread, with N = 1 too, so that inflating and rows overlap
      --no-header      leave out the header row of TSV and CSV (JSON has none, so
                       a script may give it with any format)
  -h, --help           display this help and exit
  -V, --version        output version information and exit

A progress bar is shown on standard error when it is a terminal and the input is larger
than a few megabytes.

pK files:
  A scale of your own: '#' comments, blank lines and one 'key value' per line. The keys
  name, c_term, asp, glu, cys, tyr, his, n_term, lys and arg are all required, each once;
  n_term.X and c_term.X are optional. Values are numbers from -5 to 20; the name is a plain
  word (letters, digits, '_') that no built-in scale has. The header of --list-sets names
  the keys. Example:
    name my_lab         # the column is pI_my_lab
    c_term 3.2          # the C-terminus
    asp 3.9             # the side chains: aspartate,
    glu 4.3             # glutamate,
    cys 8.3             # cysteine,
    tyr 10.1            # tyrosine,
    his 6.0             # histidine,
    n_term 8.2          # the N-terminus
    lys 10.5            # lysine,
    arg 12.0            # arginine
    n_term.P 8.4        # the N-terminus of a chain that starts with P
    c_term.D 4.5        # the C-terminus of a chain that ends with D

  An electrostatic scale (what velmora-fit --model electrostatic writes) adds coupling.D,
  the shift of a group's pH per elementary charge D = 0 to 8 residues away (0 to 1), and
  map.PH, the pH-scale map's shift at its knot PH = 3.5, 4, ... 10 (-3 to 3), and
  shift.KIND.X, a neighbour's shift of a group's pK (-2 to 2): KIND acid.before,
  acid.after, base.before, base.after (a side chain's by the residue before or after it),
  n_term (the N-terminus's by the second residue) or c_term (the C-terminus's by the
  second-last), X a residue letter, end (no residue there) or other; keys not given are 0.
  Its net charge at a pH is self-consistent: each group sees the pH shifted by
  the charges of its neighbours, all solved together; its pI is the root of that charge (or
  the ten-step search on it) plus the map's shift there. The map changes the pH scale: a
  measured pH p is the model's x with x + c(x) = p, so --charge-at p, --curve and --plot
  give the charge at that x, drawn against p, and each curve crosses zero at its pI. The
  groups modifications take away or bring (--proforma, --fixed-mod) sit at their residue.

  What a fit used (velmora-fit writes them): fitted.longest and fitted.median, the longest
  and the median length in residues of its sequences. A scale fitted to peptides (median
  at most 50 residues), as Velmora and IPC2_peptide are (60 and 13), says little of longer
  records: a run that computes it for any prints one note on standard error, with their
  count; the figures are the same.

Modifications:
With --proforma a sequence is read as ProForma 2.0, the notation's part that changes charge
or mass: S[Phospho] or S[UNIMOD:21] (names case-insensitive), [Acetyl]-PEPTIDE and
PEPTIDE-[Amidated] at the termini, mass shifts such as M[+15.995] (the same number added to
both masses), <[Carbamidomethyl]@C> prefixes, INFO tags and '|' alternatives that name one
modification. Letters of either case are residues. Anything else of ProForma (an unknown
name, B, J, O, X or Z, which have no mass in the residue table, a modification where it
cannot sit, a mass shift where a fixed modification sits, a total mass below zero,
unbalanced brackets, ambiguity groups, cross-links, labile, glycan or formula notation,
charge states) gives the record NA, a message naming the record and the column, and exit
status 1; the next record is read. A record of more than 4 MiB (4194304 bytes) is read only
where it is plain residue letters; with notation it gets NA and a message the same way. The
mass column adds the modifications' average deltas, mono_mass their monoisotopic ones
(Unimod). A chain whose charge keeps one sign at every pH has no isoelectric point: its pI
is NA, with a note. The modifications known, by site:
  name            Unimod  site     average   mono        charge model
)" + modificationTable() +
           R"(
Phosphate pKs 1.2 and 6.5 are ProMoST's (Halligan et al. 2004); "acid like Asp" takes
the scale's pK for Asp; the carboxymethyl carboxyl pK 3.66 is (methylthio)acetic acid's.

Mod files:
A mod file adds modifications of your own. '#' starts a comment; each other line is 'key
value', and each 'name' line starts a modification:
  name      a word (letters, digits, '_', '-', '.', a letter first) no built-in
            modification has, nor an earlier one of the run, in any case
  residues  where it may sit: residue letters and N-term, C-term (at most five)
  average   average mass change, Da
  mono      monoisotopic mass change, Da
  removes   a group it takes from the residues that carry it, by its pK-file key
            (c_term, asp, glu, cys, tyr, his, n_term, lys, arg); repeatable
  acid PK   a group it brings, acidic, with its own pK (base PK: basic); at most two
For example, phosphoserine under another name:
  name      MyPhospho
  residues  S T Y
  average   79.9799
  mono      79.966331
  removes   tyr
  acid      1.2
  acid      6.5
An acid with the pK of a built-in group (1.2, 6.5, 3.66) is that group; a peptide may hold
groups of up to 3 other pKs of mod files, and one that needs more gets NA and a message
naming it. A scale with couplings places a file's groups at their residue, as it does
phosphate's. A file that cannot be read or is wrong stops the run with the file, line and
reason (exit status 2).

Structures:
With --input smiles each line is a structure, read by RDKit. Its ionisable groups are found
by a table of SMARTS rules in precedence order (an atom two rules find takes the first):
the amine, the carboxyl and the side chains of a peptide's residues take the chosen
scale's pKs, so that a peptide written as SMILES gives its sequence's pI; every other group
(amines, carboxylic and sulfonic acids, phosphates, phenols, thiols, guanidines, amidines,
imidazoles, pyridines, tetrazoles, ...) takes the table's pK. A quaternary ammonium, and any
formal charge no group holds, is a charge no pH changes. The columns are id (the name, else
the SMILES), atoms (heavy atoms), mass (IUPAC atomic weights), with --mono mono_mass, the
pIs and charges. A scale with couplings (Velmora) gives a structure its plain
Henderson-Hasselbalch model: its couplings are by residue steps along a chain. A SMILES
RDKit refuses gets NA and RDKit's reason, with the file and line, and exit status 1; a
structure with no ionisable group gets an NA pI and a note. A --group-file line is
  NAME<tab>SMARTS<tab>KIND<tab>PK<tab>SCALE<tab>SOURCE
KIND acid, base, cation, anion (a permanent charge) or neutral (the atom is no group, as
an amide's nitrogen); PK a number, several separated by ';' for the steps of one group, or
- ; SCALE - or the scale group whose pK it takes (N-term, C-term, N-term:X and C-term:X by
end residue, Asp, Glu, Cys, Tyr, His, Lys, Arg); the SMARTS atom labelled :1 carries the
charge, atoms labelled :2 belong to the group too. '#' lines are comments. A rule named
as a built-in one takes its place; the others come before all built-in ones. The built-in
table is groups.tsv in the sources; a bad line stops the run with the file, line and reason
(exit status 2).

Exit status:
  0  every record was computed
  1  bad input: a file that cannot be read, is empty, binary, truncated or corrupt (the
     message names it, and the record where it applies; the next file is read), a
     record without residues, or bad ProForma; rows already written stay written. Also
     an output that cannot be written (standard output, --plot, --gel)
  2  bad command line, or a --pk-file or --mod-file that cannot be read or is not
     valid (the message names the file and line)

Examples:
  velmora-cli proteome.fasta.gz > pi.tsv

  velmora-cli -s all --exact --format csv a.fasta b.fasta

  velmora-cli --charge-at 7.4 -s Solomon < peptides.fasta

  echo ACDEFGHIKLMNPQRSTVWY | velmora-cli --curve --step 0.5 --plot curve.svg

  velmora-cli -s all --gel gel.svg --gel-set Solomon proteome.fasta.gz > pi.tsv
)";
}

} // namespace velmora::cli
