// SPDX-License-Identifier: Apache-2.0
// velmora-fit: a pK scale calibrated to the user's own measured isoelectric points.
//
// main reads the table (lib/fit/fittable.h), hands the usable rows to calibrate
// (lib/fit/fitcalibration.h: built-in scores, the fit of lib/fit/fitter.h, cross-validation) and
// prints the report and the pK file (lib/fit/fitreport.h).

#include "fit/fitreport.h"
#include "fitoptions.h"
#include "support/atomicfile.h"
#include "support/samefile.h"
#include "support/standardoutput.h"
#include "text/textescape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

using namespace velmora;
using namespace velmora::fit;

namespace {

constexpr long long kLargestTable = 256ll << 20;

void message(const std::string &line)
{
    std::fprintf(stderr, "velmora-fit: %s\n", text::oneLine(line).c_str());
}

// An output of the fit: "-" is standard output, as for velmora-cli; anything else a file that
// reaches disk whole. false when it could not be written (the message is out).
bool writeOutput(const std::string &path, const std::string &text, const char *what)
{
    const bool standard = path == "-";
    const std::string failure =
        standard ? support::writeStandardOutput(text) : support::writeFileAtomically(path, text);
    if (failure.empty())
        return true;
    message((standard ? std::string("standard output") : path) + ": cannot write the " + what +
            ": " + failure);
    return false;
}

// Returns an empty string, or why the file cannot be read.
std::string readWhole(const std::string &path, std::string &bytes)
{
    std::FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    struct stat st {
    };
    if (::fstat(fileno(file), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (file != stdin)
                std::fclose(file);
            return "is a directory";
        }
        // A device would be read until the size limit (/dev/zero) or forever.
        if (file != stdin && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            std::fclose(file);
            return "not a regular file or a pipe";
        }
        if (S_ISREG(st.st_mode) && st.st_size > kLargestTable) {
            if (file != stdin)
                std::fclose(file);
            return "larger than 256 MiB, too large for a table of measurements";
        }
    }
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
        if (static_cast<long long>(bytes.size()) > kLargestTable)
            break;
    }
    const bool failed = std::ferror(file);
    const int error = errno;
    if (file != stdin)
        std::fclose(file);
    if (failed)
        return std::strerror(error);
    if (static_cast<long long>(bytes.size()) > kLargestTable)
        return "larger than 256 MiB, too large for a table of measurements";
    return {};
}

// Why the outputs may not be written, before anything is read: one would replace the data
// file, or both name one file. Empty when they may.
std::string refusedOutputs(const FitProgramOptions &options)
{
    for (const std::string *out : {&options.output, &options.predictions})
        if (!out->empty() && *out != "-" &&
            support::sameFile(*out, options.file, support::Dash::StandardInput))
            return std::string(out == &options.output ? "-o" : "--predictions") + " " +
                   text::oneLine(*out) + " is the data file itself; the measurements would be lost";
    if (!options.output.empty() && !options.predictions.empty() &&
        (options.output == options.predictions ||
         support::sameFile(options.output, options.predictions, support::Dash::StandardInput)))
        return std::string("-o and --predictions name the same ") +
               (options.output == "-" ? "standard output" : "file");
    return {};
}

// The rows the fit can use, each skipped one listed on standard error. false when there are
// too few to fit, or the file cannot be read (the message is out).
bool readTable(const FitProgramOptions &options, MeasurementTable &table)
{
    std::string bytes;
    const std::string readError = readWhole(options.file, bytes);
    if (!readError.empty()) {
        message(options.file + ": cannot read: " + readError);
        return false;
    }
    const std::string tableError = readMeasurements(bytes, options.table, table);
    if (!tableError.empty()) {
        message(options.file + ": " + tableError);
        return false;
    }
    skipUnusable(table, options.calibration.fit.model);
    for (const SkippedRow &row : table.skipped)
        message(options.file + ":" + std::to_string(row.line) + ": row skipped: " + row.reason);
    if (!table.skipped.empty())
        message(options.file + ": " + std::to_string(table.skipped.size()) +
                (table.skipped.size() == 1 ? " row" : " rows") + " skipped, " +
                std::to_string(table.rows.size()) + " used");
    const std::string problem = calibrationProblem(table.rows, options.calibration);
    if (!problem.empty()) {
        message(options.file + ": " + problem);
        return false;
    }
    return true;
}

// The fit, its report and the files asked for. Returns the exit status.
int fitAndReport(const FitProgramOptions &options, const MeasurementTable &table)
{
    const Calibration calibration = calibrate(table.rows, options.calibration);
    RunInfo run;
    run.file = options.file;
    run.rows = table.rows.size();
    run.skipped = table.skipped.size();
    run.name = options.name;
    run.options = options.calibration;
    run.fittedTo = fittedBasis(table.rows);
    const std::string report = options.format == ReportFormat::Json ? jsonReport(run, calibration)
                                                                    : textReport(run, calibration);
    // Where a file goes to standard output the report steps aside to standard error, so that
    // the file can be piped on as it is.
    std::FILE *reportStream = options.output == "-" || options.predictions == "-" ? stderr : stdout;
    std::fputs(report.c_str(), reportStream);
    if (std::fflush(reportStream) != 0) {
        message(std::string("cannot write the report: ") + std::strerror(errno));
        return 1;
    }
    int status = 0;
    if (!options.output.empty() &&
        !writeOutput(options.output, pkFileText(run, calibration), "pK file"))
        status = 1;
    if (!options.predictions.empty() &&
        !writeOutput(options.predictions, predictionsText(table.rows, calibration), "predictions"))
        status = 1;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    FitProgramOptions options;
    try {
        options = parseFitOptions(argc, argv);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "velmora-fit: %s\nTry 'velmora-fit --help' for more information.\n",
                     text::oneLine(e.what()).c_str());
        return 2;
    }
    if (options.help || options.version) {
        const std::string failure =
            support::writeStandardOutput(options.help ? fitHelpText() : fitVersionText());
        if (failure.empty())
            return 0;
        message("cannot write to standard output: " + failure);
        return 1;
    }
    const std::string refused = refusedOutputs(options);
    if (!refused.empty()) {
        std::fprintf(stderr, "velmora-fit: %s\nTry 'velmora-fit --help' for more information.\n",
                     refused.c_str());
        return 2;
    }
    MeasurementTable table;
    if (!readTable(options, table))
        return 1;
    return fitAndReport(options, table);
}
