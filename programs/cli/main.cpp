// SPDX-License-Identifier: Apache-2.0
// velmora-cli: the window's numbers for whole files of proteins.
//
// main parses the options, refuses what cannot be done, and runs the Pipeline
// (lib/rows/pipeline.h) over the files, then writes the gel and the plot; it alone decides the
// exit status. Everything else is in the libraries under lib/, so that tests, the fuzzer and the
// other front ends drive it without a process: lib/input reads records, lib/rows makes and orders
// their rows, lib/svg draws.

#include "analysis/electrostatic.h"
#include "analysis/pkfile.h"
#include "options.h"
#include "rows/pipeline.h"
#include "rows/recordtally.h"
#include "rows/rowcalculator.h"
#include "rows/runsetup.h"
#include "support/atomicfile.h"
#include "support/optionvalue.h"
#include "support/samefile.h"
#include "support/standardoutput.h"
#ifdef VELMORA_STRUCTURE
#include "structure/structurerun.h"
#endif
#include "svg/geltally.h"
#include "svg/svggel.h"
#include "svg/svgplot.h"
#include "text/diagnostics.h"
#include "text/textescape.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace velmora;
using namespace velmora::cli;

namespace {

// Sum of the sizes of the regular files, or 0 when one of them is a pipe or terminal.
std::uint64_t totalSize(const std::vector<std::string> &files)
{
    std::uint64_t total = 0;
    for (const std::string &path : files) {
        struct stat st {
        };
        const int result = path == "-" ? ::fstat(0, &st) : ::stat(path.c_str(), &st);
        if (result != 0)
            continue;
        if (!S_ISREG(st.st_mode))
            return 0;
        total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

// What writing path would replace of the files the run reads first: "" for none, else a
// phrase for the message. An input on standard input counts whatever name leads to it, and a
// --pk-file as any input does; links are followed.
// The file an output path names: "-" is standard output, after the rows, as for velmora-fit.
std::optional<support::FileIdentity> outputIdentity(const std::string &path)
{
    return path == "-" ? support::fileIdentity(STDOUT_FILENO)
                       : support::fileIdentity(path, support::Dash::Name);
}

std::string shownOutput(const std::string &path)
{
    return path == "-" ? std::string("standard output") : path;
}

// Writes a picture whole to path, or after the rows for "-". Returns why it failed, or "".
std::string writePicture(const std::string &path, const std::string &svg)
{
    return path == "-" ? support::writeStandardOutput(svg)
                       : support::writeFileAtomically(path, svg);
}

std::string replacedInput(const std::string &path, const Options &options)
{
    const std::optional<support::FileIdentity> target = outputIdentity(path);
    if (!target || !target->regular)
        return {};
    const auto isTarget = [&](const std::string &file) {
        return support::fileIdentity(file, support::Dash::StandardInput) == target;
    };
    for (const std::string &file : options.files)
        if (isTarget(file))
            return file == "-" ? text::displayName(file) : "an input";
    for (const std::string &file : options.pkFileNames)
        if (isTarget(file))
            return file == "-" ? text::displayName(file) : "the --pk-file " + file;
    for (const std::string &file : options.modFileNames)
        if (isTarget(file))
            return file == "-" ? text::displayName(file) : "the --mod-file " + file;
    return {};
}

// Whether --plot and --gel would write the same file, so that the second replaced the first.
// Both may name a stream, a device or our own standard output, which take both in turn.
bool sameOutputFile(const std::string &a, const std::string &b)
{
    const std::optional<support::FileIdentity> first = outputIdentity(a);
    if (!first)
        return a == b;
    if (!first->regular || outputIdentity(b) != first)
        return false;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (support::fileIdentity(fd) == first)
            return false;
    return true;
}

// What the gel's title calls the input.
std::string inputName(const std::vector<std::string> &files)
{
    std::string name;
    for (std::size_t i = 0; i < files.size() && i < 3; ++i)
        name += (i > 0 ? ", " : "") + text::displayName(files[i]);
    if (files.size() > 3)
        name += " and " + std::to_string(files.size() - 3) + " more files";
    return name;
}

// The exit status of a run that prints text and nothing else.
int printed(const std::string &text)
{
    const std::string failure = support::writeStandardOutput(text);
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "velmora-cli: cannot write to standard output: %s\n", failure.c_str());
    return 1;
}

// --list-sets and --show-set: the table of every scale, or one scale as a pK file.
int printScales(const Options &options)
{
    std::vector<const PkSet *> sets;
    for (const PkSet &set : pkScales)
        sets.push_back(&set);
    for (const auto &loaded : options.pkFiles)
        sets.push_back(&loaded->set());
    if (options.listSets)
        return printed(pkSetTable(sets, options.output.header));
    const PkSet &shown = *options.showSet;
    const std::string comment = builtInRow(shown) >= 0
                                    ? "The built-in scale " + std::string(shown.name) +
                                          "; give it a name of your own to load it with --pk-file."
                                    : "Read by --pk-file.";
    std::vector<std::string> comments = {comment};
    if (const std::string basis = fitBasisText(shown.fittedTo); !basis.empty())
        comments.push_back(basis);
    return printed(formatPkFile(shown, comments));
}

// Why the --gel and --plot files may not be written, before anything is read: one would replace
// an input, or the plot the gel. Empty when they may.
std::string refusedOutputNames(const Options &options)
{
    for (const auto &[option, path] :
         {std::pair<const char *, const std::string &>{"--gel", options.gel},
          {"--plot", options.plot}}) {
        const std::string replaced = path.empty() ? std::string() : replacedInput(path, options);
        if (!replaced.empty())
            return std::string(option) + " " + text::oneLine(path) + " would replace " +
                   text::oneLine(replaced) + "; choose another name";
    }
    if (!options.plot.empty() && !options.gel.empty() && sameOutputFile(options.plot, options.gel))
        return "--plot " + text::oneLine(options.plot) + " and --gel " +
               text::oneLine(options.gel) + " name the same file; the gel would be lost";
    return "";
}

// The gel of the run's records. Returns 0, or 1 when it could not be written.
int writeGel(const Options &options, const svg::GelTally &gel, text::Diagnostics &diagnostics)
{
    if (gel.gel().drawn() == 0) {
        diagnostics.message(shownOutput(options.gel) + ": not written, no record has residues");
        return 1;
    }
    const std::string svg = svg::renderGel(gel.gel(), inputName(options.files),
                                           options.output.sets[options.gelSet]->name,
                                           options.output.exact, options.output.decimals);
    const std::string failure = writePicture(options.gel, svg);
    if (!failure.empty()) {
        diagnostics.message(shownOutput(options.gel) + ": cannot write the gel: " + failure);
        return 1;
    }
    return 0;
}

// The titration curves of the first record with residues. Returns 0, or 1 when none could be
// written.
int writePlot(const Options &options, const rows::FirstModelledRecord &plotted,
              const rows::RowCalculator &calculator, text::Diagnostics &diagnostics)
{
    const auto &record = plotted.record();
    if (!record) {
        diagnostics.message(shownOutput(options.plot) + ": not written, no record has residues");
        return 1;
    }
    const std::string svg =
        svg::renderRecordPlot(*record, options.output.sets, calculator.curvePoints(),
                              options.output.exact, options.output.decimals);
    // A link may end at the gel only now that the gel is there.
    if (!options.gel.empty() && sameOutputFile(options.plot, options.gel)) {
        diagnostics.message(shownOutput(options.plot) +
                            ": not written, --plot and --gel name the same file");
        return 1;
    }
    const std::string failure = writePicture(options.plot, svg);
    if (!failure.empty()) {
        diagnostics.message(shownOutput(options.plot) + ": cannot write the plot: " + failure);
        return 1;
    }
    return 0;
}

#ifdef VELMORA_STRUCTURE
// The rows of structure files (--input smiles). Returns the exit status.
int computeStructureRows(const Options &options)
{
    structure::StructureRunOptions run;
    run.output = options.output;
    run.groups = options.groups;
    run.table = options.groupTable;
    text::Diagnostics diagnostics(totalSize(options.files));
    rows::RowOutput output(1, "standard output");
    const int status =
        structure::runStructures(run, options.files, options.threads, diagnostics, output);
    if (output.failed()) {
        diagnostics.message(output.failure());
        return 1;
    }
    return status;
}
#endif

// Once, after the rows: the records longer than a peptide-fitted scale of the run saw.
void noteLongRecords(const rows::LongRecords &records, text::Diagnostics &diagnostics)
{
    const std::string note = records.note();
    for (std::size_t at = 0; at < note.size();) {
        const std::size_t end = std::min(note.find('\n', at), note.size());
        diagnostics.message("note: " + note.substr(at, end - at));
        at = end + 1;
    }
}

// The rows of every input, then the gel and the plot. Returns the exit status.
int computeRows(const Options &options)
{
#ifdef VELMORA_STRUCTURE
    if (options.structures)
        return computeStructureRows(options);
#endif
    rows::RunSetup setup(options.output,
                         {options.input, options.proforma, options.fixedModifications});
    setup.pointAtModifications(support::kModificationsPointer);
    text::Diagnostics diagnostics(totalSize(options.files));
    rows::Pipeline pipeline(setup.settings(), diagnostics, options.threads);
    rows::FirstModelledRecord plotted;
    svg::GelTally gel(options.gelSet);
    rows::TallyGroup tallies;
    if (!options.plot.empty())
        tallies.join(plotted);
    if (!options.gel.empty())
        tallies.join(gel);
    if (!tallies.empty())
        pipeline.setTally(&tallies);
    const rows::Pipeline::Outcome outcome = pipeline.run(options.files);
    if (!outcome.outputFailure.empty()) {
        // The run stopped there: a gel or plot of the records read so far would pass for the
        // whole input's.
        diagnostics.message(outcome.outputFailure);
        for (const std::string *svg : {&options.gel, &options.plot})
            if (!svg->empty())
                diagnostics.message(*svg + ": not written, the rows did not all arrive");
        return 1;
    }
    int status = outcome.status;
    if (!options.gel.empty())
        status = std::max(status, writeGel(options, gel, diagnostics));
    if (!options.plot.empty() && writePlot(options, plotted, setup.calculator(), diagnostics) != 0)
        status = 1;
    noteLongRecords(setup.longRecords(), diagnostics);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const PkFileError &e) {
        std::fprintf(stderr, "velmora-cli: %s\n", text::oneLine(e.what()).c_str());
        return 2;
    } catch (const UsageError &e) {
        std::fprintf(stderr, "velmora-cli: %s\nTry 'velmora-cli --help' for more information.\n",
                     text::oneLine(e.what()).c_str());
        return 2;
    }
    if (options.help || options.version)
        return printed(options.help ? helpText() : versionText());
    if (options.listSets || options.showSet != nullptr)
        return printScales(options);
    const std::string refused = refusedOutputNames(options);
    if (!refused.empty()) {
        std::fprintf(stderr, "velmora-cli: %s\n", refused.c_str());
        return 2;
    }
    return computeRows(options);
}
