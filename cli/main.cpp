// SPDX-License-Identifier: Apache-2.0
// velmora-cli: the window's numbers for whole files of proteins.
//
// main parses the options and hands the files to the Pipeline, which reads, parses and
// computes (cli/pipeline.h); the library velmora_cli_core holds everything that can be tested
// without a process: the decoder, the record parser, the row and SVG formats.

#include "cli/atomicfile.h"
#include "cli/diagnostics.h"
#include "cli/options.h"
#include "cli/pipeline.h"
#include "cli/rowwriter.h"
#include "cli/svgplot.h"

#include <cstdio>
#include <sys/stat.h>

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

} // namespace

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "velmora-cli: %s\nTry 'velmora-cli --help' for more information.\n",
                     e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }

    const RowWriter writer(options.output);
    Diagnostics diagnostics(totalSize(options.files));
    Pipeline pipeline(writer, diagnostics, options.threads, !options.plot.empty());
    int status = pipeline.run(options.files);

    if (!options.plot.empty()) {
        const auto &record = pipeline.plotRecord();
        if (!record) {
            diagnostics.message(options.plot + ": not written, no record has residues");
            return 1;
        }
        std::vector<PlotCurve> curves;
        for (const PkSet *set : options.output.sets)
            curves.push_back({set, writer.isoelectricPoint(record->composition, *set)});
        const std::string svg = renderTitrationPlot(record->id, record->composition, curves,
                                                    writer.curvePoints(), options.output.exact);
        const std::string failure = writeFileAtomically(options.plot, svg);
        if (!failure.empty()) {
            diagnostics.message(options.plot + ": cannot write the plot: " + failure);
            return 1;
        }
    }
    return status;
}
