// SPDX-License-Identifier: Apache-2.0
// velmora-cli: the window's numbers for whole files of proteins.
//
// main parses the options and hands the files to the Pipeline (cli/pipeline.h). Everything
// else is in the library velmora_cli_core, so that tests and the fuzzer drive it without a
// process: the input reader (source, decoder, checks, record parser, blocks), the computing of
// rows (RowCalculator), their formats (RowFormatter), the threads, and the SVG plot.

#include "analysis/electrostatic.h"
#include "analysis/pkfile.h"
#include "cli/common/atomicfile.h"
#include "cli/common/diagnostics.h"
#include "cli/common/standardoutput.h"
#include "cli/common/textescape.h"
#include "cli/options.h"
#include "cli/rows/pipeline.h"
#include "cli/rows/proformascan.h"
#include "cli/rows/recordtally.h"
#include "cli/rows/rowcalculator.h"
#include "cli/rows/rowformatter.h"
#include "cli/svg/geltally.h"
#include "cli/svg/svggel.h"
#include "cli/svg/svgplot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether writing path would replace one of the inputs, which the run reads first.
bool isInput(const std::string &path, const std::vector<std::string> &files)
{
    struct stat target {
    };
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return false;
    for (const std::string &file : files) {
        struct stat st {
        };
        if (file != "-" && ::stat(file.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Whether --plot and --gel would write the same file, so that the second replaced the first.
// Both may name a stream, a device or our own standard output, which take both in turn.
bool sameOutputFile(const std::string &a, const std::string &b)
{
    struct stat first {
    };
    struct stat second {
    };
    const bool exists = ::stat(a.c_str(), &first) == 0;
    if (!exists)
        return a == b;
    if (::stat(b.c_str(), &second) != 0 || first.st_dev != second.st_dev ||
        first.st_ino != second.st_ino || !S_ISREG(first.st_mode))
        return false;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {
        };
        if (::fstat(fd, &stream) == 0 && stream.st_dev == first.st_dev &&
            stream.st_ino == first.st_ino)
            return false;
    }
    return true;
}

// What the gel's title calls the input.
std::string inputName(const std::vector<std::string> &files)
{
    std::string name;
    for (std::size_t i = 0; i < files.size() && i < 3; ++i)
        name += (i > 0 ? ", " : "") + (files[i] == "-" ? std::string("standard input") : files[i]);
    if (files.size() > 3)
        name += " and " + std::to_string(files.size() - 3) + " more files";
    return name;
}

// The exit status of a run that prints text and nothing else.
int printed(const std::string &text)
{
    const std::string failure = writeStandardOutput(text);
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "velmora-cli: cannot write to standard output: %s\n", failure.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const PkFileError &e) {
        std::fprintf(stderr, "velmora-cli: %s\n", oneLine(e.what()).c_str());
        return 2;
    } catch (const UsageError &e) {
        std::fprintf(stderr, "velmora-cli: %s\nTry 'velmora-cli --help' for more information.\n",
                     oneLine(e.what()).c_str());
        return 2;
    }
    if (options.help || options.version)
        return printed(options.help ? helpText() : versionText());
    if (options.listSets || options.showSet != nullptr) {
        std::vector<const PkSet *> sets;
        for (const PkSet &set : pkScales)
            sets.push_back(&set);
        for (const auto &loaded : options.pkFiles)
            sets.push_back(&loaded->set());
        const bool builtIn = options.showSet != nullptr && builtInRow(*options.showSet) >= 0;
        const std::string table =
            options.listSets
                ? pkSetTable(sets, options.output.header)
                : formatPkFile(*options.showSet,
                               {builtIn
                                    ? "The built-in scale " + std::string(options.showSet->name) +
                                          "; give it a name of your own to load it with "
                                          "--pk-file."
                                    : "Read by --pk-file."});
        return printed(table);
    }
    if (!options.gel.empty() && isInput(options.gel, options.files)) {
        std::fprintf(stderr, "velmora-cli: --gel %s would replace an input; choose another name\n",
                     oneLine(options.gel).c_str());
        return 2;
    }
    if (!options.plot.empty() && isInput(options.plot, options.files)) {
        std::fprintf(stderr, "velmora-cli: --plot %s would replace an input; choose another name\n",
                     oneLine(options.plot).c_str());
        return 2;
    }
    if (!options.plot.empty() && !options.gel.empty() &&
        sameOutputFile(options.plot, options.gel)) {
        std::fprintf(stderr,
                     "velmora-cli: --plot %s and --gel %s name the same file; the gel would be "
                     "lost\n",
                     oneLine(options.plot).c_str(), oneLine(options.gel).c_str());
        return 2;
    }

    const RowCalculator calculator(options.output);
    const RowFormatter formatter(options.output);
    RunSettings settings;
    settings.input = options.input;
    settings.calculator = &calculator;
    settings.formatter = &formatter;
    bool sites = false;
    for (const PkSet *set : options.output.sets)
        sites = sites || set->hasElectrostatics();
    settings.scan = sequenceScanFor(options.proforma, options.output.mono, options.input,
                                    options.fixedModifications, sites);
    Diagnostics diagnostics(totalSize(options.files));
    if (options.proforma || !options.fixedModifications.empty())
        for (const PkSet *set : options.output.sets)
            if (set->hasElectrostatics())
                diagnostics.message("note: " + std::string(set->name) +
                                    " does not place modifications on residues yet: records whose "
                                    "modifications change the charge get NA under it");
    Pipeline pipeline(settings, diagnostics, options.threads);
    FirstModelledRecord plotted;
    GelTally gel(options.gelSet);
    TallyGroup tallies;
    if (!options.plot.empty())
        tallies.join(plotted);
    if (!options.gel.empty())
        tallies.join(gel);
    if (!tallies.empty())
        pipeline.setTally(&tallies);
    const Pipeline::Outcome outcome = pipeline.run(options.files);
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

    if (!options.gel.empty()) {
        if (gel.gel().drawn() == 0) {
            diagnostics.message(options.gel + ": not written, no record has residues");
            status = 1;
        } else {
            const std::string svg = renderGel(gel.gel(), inputName(options.files),
                                              options.output.sets[options.gelSet]->name,
                                              options.output.exact, options.output.decimals);
            const std::string failure = writeFileAtomically(options.gel, svg);
            if (!failure.empty()) {
                diagnostics.message(options.gel + ": cannot write the gel: " + failure);
                status = 1;
            }
        }
    }

    if (!options.plot.empty()) {
        const auto &record = plotted.record();
        if (!record) {
            diagnostics.message(options.plot + ": not written, no record has residues");
            return 1;
        }
        std::vector<PlotCurve> curves;
        ElectrostaticChain chain;
        for (const PkSet *set : options.output.sets)
            curves.push_back({set, isoelectricPoint(record->composition, record->sites, *set,
                                                    options.output.exact, chain)});
        const std::string svg =
            renderTitrationPlot(record->id, record->composition, record->sites, curves,
                                calculator.curvePoints(), options.output.exact);
        // A link may end at the gel only now that the gel is there.
        if (!options.gel.empty() && sameOutputFile(options.plot, options.gel)) {
            diagnostics.message(options.plot + ": not written, --plot and --gel name the same "
                                               "file");
            return 1;
        }
        const std::string failure = writeFileAtomically(options.plot, svg);
        if (!failure.empty()) {
            diagnostics.message(options.plot + ": cannot write the plot: " + failure);
            return 1;
        }
    }
    return status;
}
