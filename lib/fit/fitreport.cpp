// SPDX-License-Identifier: Apache-2.0
#include "fit/fitreport.h"

#include "analysis/numbertext.h"
#include "analysis/pkfile.h"
#include "text/textescape.h"

#include <cmath>
#include <cstdio>

namespace velmora::fit {
namespace {

// Turns a finished calibration into text: a table for a person, a JSON object, a pK file and a TSV
// of predictions. The reports take the run's options and the Calibration as they stand and append
// to one string, so the order of the statements is the order of the output. Padding and rounding
// helpers shape the tables, while the JSON uses shortestText to keep the digits. modelText serves
// both the table and the pK file's comments, so the two describe a fit in the same words. kKeys is
// indexed by group and must keep the order of the pk values.
constexpr const char *kKeys[kGroups] = {"c_term", "asp",    "glu", "cys", "tyr",
                                        "his",    "n_term", "lys", "arg"};

std::string fixed(double x, int decimals)
{
    // snprintf cuts at 63 characters rather than overrun the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

std::string percent(double share)
{
    // Takes a fraction, not a percentage: 0.873 becomes "87.3%".
    return fixed(100.0 * share, 1) + "%";
}

std::string padRight(std::string s, std::size_t width)
{
    // Text that is already too long is kept whole, so a long name pushes its row to the right but
    // loses nothing.
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

std::string padLeft(const std::string &s, std::size_t width)
{
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string errorColumns(const ErrorSummary &e)
{
    // The widths 8, 8, 11 and 12 are those of the headings in textReport; change them together or
    // the columns no longer line up.
    return padLeft(fixed(e.rmse, 4), 8) + padLeft(fixed(e.mae, 4), 8) +
           padLeft(fixed(e.maxError, 4), 11) + padLeft(percent(e.within), 12);
}

std::string lossText(const CalibrationOptions &o)
{
    if (o.fit.loss == Loss::Huber)
        return "Huber loss (linear beyond " + shortestText(o.fit.huberDelta) + " pH)";
    return "squared loss";
}

std::string modelText(const RunInfo &run, const Calibration &c)
{
    // The penalties printed are the calibration's, not those of the options. Switches that are off
    // are named for the electrostatic model only, since the other models print nothing about a map
    // or shifts.
    std::string text = std::string(modelName(run.options.fit.model)) + ", " + lossText(run.options);
    if (run.options.fit.model == Model::Electrostatic && !run.options.fit.map)
        text += ", no pH map";
    if (run.options.fit.model == Model::Electrostatic && !run.options.fit.shifts)
        text += ", no neighbour shifts";
    else if (run.options.fit.model == Model::Electrostatic)
        text += ", shift penalty " + fixed(c.shiftPenalty, 2);
    if (run.options.fit.model != Model::Nine) {
        text += ", penalty " + fixed(c.penalty, 4);
        // A negative penalty in the options is no penalty to report; the noise that goes with the
        // calibration's value is added instead.
        if (run.options.fit.penalty < 0.0)
            text += " (for noise " + fixed(c.noise, 3) + " pH)";
    }
    return text;
}

std::string foldsText(const CalibrationOptions &o)
{
    return std::to_string(o.folds) + "-fold cross-validated";
}

void jsonErrors(std::string &out, const ErrorSummary &e)
{
    // The share within the limit stays a fraction here, unlike in errorColumns. The key spells out
    // 0.5, as do the table headings, so a change of kWithin has to be made in all of them.
    out += "{\"rmse\":" + shortestText(e.rmse) + ",\"mae\":" + shortestText(e.mae) +
           ",\"max_error\":" + shortestText(e.maxError) +
           ",\"within_0_5\":" + shortestText(e.within) + "}";
}

void jsonScale(std::string &out, const TerminalScale &s)
{
    out += '{';
    // The group keys are written unconditionally and come first, so every optional entry after
    // them can begin with a comma.
    for (int g = 0; g < kGroups; ++g)
        out += std::string(g ? "," : "") + "\"" + kKeys[g] + "\":" + shortestText(s.pk[g]);
    for (int x = 0; x < kLetterCount; ++x) {
        // NaN marks a letter without a value of its own at that end. Leaving it out also keeps the
        // object valid, as JSON has no way to write NaN.
        if (!std::isnan(s.nTerm[x]))
            out += std::string(",\"n_term.") + kLetters[x] + "\":" + shortestText(s.nTerm[x]);
        if (!std::isnan(s.cTerm[x]))
            out += std::string(",\"c_term.") + kLetters[x] + "\":" + shortestText(s.cTerm[x]);
    }
    if (s.electrostatic) {
        for (std::size_t d = 0; d < s.terms.coupling.size(); ++d)
            out += ",\"coupling." + std::to_string(d) + "\":" + shortestText(s.terms.coupling[d]);
        // Map entries are keyed by the knot's pH rather than by its index, whereas couplings are
        // keyed by the number of residues apart.
        for (std::size_t k = 0; k < s.terms.map.size(); ++k)
            out += ",\"map." + shortestText(pHMapKnot(static_cast<int>(k))) +
                   "\":" + shortestText(s.terms.map[k]);
        // As the pK file: the shifts that are not 0.
        for (std::size_t j = 0; j < s.terms.shift.size(); ++j)
            if (s.terms.shift[j] != 0.0)
                out +=
                    ",\"" + shiftKey(static_cast<int>(j)) + "\":" + shortestText(s.terms.shift[j]);
    }
    out += '}';
}

// The neighbour shifts by residue type (rows) and kind (columns), as the pK file names them.
std::string shiftTable(const ElectrostaticTerms &terms)
{
    std::string out = "\nNeighbour shifts of the pK (pH) by the residue beside the group:\n";
    out += padRight("residue", 9);
    // One heading for each kind, in the order in which the kinds are stored; the inner loop below
    // prints kShiftKinds values under them.
    for (const char *kind :
         {"acid.before", "acid.after", "base.before", "base.after", "n_term", "c_term"})
        out += padLeft(kind, 12);
    out += "\n";
    for (int type = 0; type < kNeighbourTypes; ++type) {
        // The key's last part: the letter, end or other.
        const std::string key = shiftKey(type);
        out += padRight(key.substr(key.rfind('.') + 1), 9);
        // Shifts are stored kind by kind, each kind holding kNeighbourTypes values, so one table
        // row steps through the array in strides: type 3 of kind 2 is at 2 * kNeighbourTypes + 3.
        // For kind 0 the index is the type itself, which is why shiftKey(type) could name the row.
        for (int kind = 0; kind < kShiftKinds; ++kind)
            out += padLeft(
                fixed(terms.shift[static_cast<std::size_t>(kind * kNeighbourTypes + type)], 4), 12);
        out += "\n";
    }
    return out;
}

} // namespace

const char *modelName(Model model)
{
    // Without a default case a compiler can warn when a model is added and not handled. The words
    // are the same as in kModelNames, so a reported name can be given back as input.
    switch (model) {
    case Model::Nine:
        return "nine";
    case Model::Terminal:
        return "terminal";
    case Model::Electrostatic:
        break;
    }
    return "electrostatic";
}

const char *lossName(Loss loss)
{
    // Any loss other than Huber reads as "squared", so a third loss needs its own case here.
    return loss == Loss::Huber ? "huber" : "squared";
}

std::string textReport(const RunInfo &run, const Calibration &c)
{
    // The heading promises the best first, but nothing is sorted here: the calibration must
    // deliver builtIns in that order.
    std::string out = "Built-in scales on " + std::to_string(run.rows) + " rows of " + run.file +
                      ", best first:\n";
    out += padRight("scale", 14) + padLeft("RMSE", 8) + padLeft("MAE", 8) +
           padLeft("max error", 11) + padLeft("within 0.5", 12) + "\n";
    for (const ScaleScore &s : c.builtIns)
        out += padRight(s.name, 14) + errorColumns(s.errors) + "\n";

    out += "\nFitted model '" + run.name + "': " + modelText(run, c) + "; started from " + c.start +
           "\n";
    out += padRight("", 14) + padLeft("RMSE", 8) + padLeft("MAE", 8) + padLeft("max error", 11) +
           padLeft("within 0.5", 12) + "\n";
    out += padRight("training", 14) + errorColumns(c.training) + "\n";
    // Training and cross-validated errors stand one above the other, so that a gap between them
    // shows. The seed is printed because it decides the folds, and with them the second row.
    out += padRight(std::to_string(run.options.folds) + "-fold CV", 14) +
           errorColumns(c.crossValidated) + "   (seed " + std::to_string(run.options.seed) + ")\n";
    // A fit that did not converge is still reported in full; this note is the table's only sign of
    // it.
    if (!c.converged)
        out += "note: the solver stopped at its iteration limit before it converged\n";

    out += "\n" + padRight("pK", 14) + padLeft(c.start, 14) + padLeft("fitted", 10) + "\n";
    for (int g = 0; g < kGroups; ++g)
        out += padRight(kKeys[g], 14) + padLeft(fixed(c.startScale.pk[g], 3), 14) +
               padLeft(fixed(c.fitted.pk[g], 4), 10) + "\n";
    if (c.fitted.hasTerminalRules()) {
        out += "\n" + padRight("end residue", 14) + padLeft("rows", 6) + padLeft("n_term", 10) +
               padLeft("rows", 8) + padLeft("c_term", 10) + "\n";
        for (int x = 0; x < kLetterCount; ++x) {
            // A letter that no row begins or ends with has nothing to show and gets no line.
            if (c.firstCount[x] == 0 && c.lastCount[x] == 0)
                continue;
            // The counts are the rows that begin and end with the letter. A dash stands for an end
            // without a value of its own, which can happen beside a count above 0.
            out += padRight(std::string(1, kLetters[x]), 14) +
                   padLeft(std::to_string(c.firstCount[x]), 6) +
                   padLeft(std::isnan(c.fitted.nTerm[x]) ? "-" : fixed(c.fitted.nTerm[x], 4), 10) +
                   padLeft(std::to_string(c.lastCount[x]), 8) +
                   padLeft(std::isnan(c.fitted.cTerm[x]) ? "-" : fixed(c.fitted.cTerm[x], 4), 10) +
                   "\n";
        }
    }
    if (c.fitted.electrostatic) {
        out += "\nCouplings (pH per charge, by residues apart):\n";
        // This loop heads the columns and the next one fills them, so coupling must hold
        // kCouplingCount values.
        for (int d = 0; d < kCouplingCount; ++d)
            out += padLeft("w_" + std::to_string(d), 8);
        out += "\n";
        for (const double w : c.fitted.terms.coupling)
            out += padLeft(fixed(w, 4), 8);
        out += "\n\npH-scale map (the lab's pH scale: pI = x + c(x), x the model's root):\n";
        out += padRight("x", 6);
        for (int k = 0; k < kMapKnots; ++k)
            out += padLeft(shortestText(pHMapKnot(k)), 7);
        out += "\n" + padRight("c(x)", 6);
        for (const double m : c.fitted.terms.map)
            out += padLeft(fixed(m, 3), 7);
        out += "\n";
        if (run.options.fit.shifts)
            out += shiftTable(c.fitted.terms);
    }
    return out;
}

std::string jsonReport(const RunInfo &run, const Calibration &c)
{
    // The file, scale and start names go through appendJsonString, which quotes and escapes them;
    // the model and loss are fixed words and are quoted by hand.
    std::string out = "{\"file\":";
    text::appendJsonString(out, run.file);
    out += ",\"rows\":" + std::to_string(run.rows) + ",\"skipped\":" + std::to_string(run.skipped);
    out += ",\"scales\":[";
    for (std::size_t i = 0; i < c.builtIns.size(); ++i) {
        out += i ? ",{\"name\":" : "{\"name\":";
        text::appendJsonString(out, c.builtIns[i].name);
        out += ",\"errors\":";
        jsonErrors(out, c.builtIns[i].errors);
        out += '}';
    }
    out += "],\"fit\":{\"name\":";
    text::appendJsonString(out, run.name);
    out += std::string(",\"model\":\"") + modelName(run.options.fit.model) + "\",\"loss\":\"" +
           lossName(run.options.fit.loss) + "\"";
    // Keys that do not apply to the chosen model or loss are left out, not written as null, so a
    // reader of the JSON must test for their presence.
    if (run.options.fit.loss == Loss::Huber)
        out += ",\"huber_delta\":" + shortestText(run.options.fit.huberDelta);
    if (run.options.fit.model != Model::Nine)
        out += ",\"penalty\":" + shortestText(c.penalty);
    if (run.options.fit.model == Model::Electrostatic && run.options.fit.shifts)
        out += ",\"shift_penalty\":" + shortestText(c.shiftPenalty);
    out += ",\"noise\":" + shortestText(c.noise);
    out += ",\"start\":";
    text::appendJsonString(out, c.start);
    out += ",\"folds\":" + std::to_string(run.options.folds) +
           ",\"seed\":" + std::to_string(run.options.seed) + ",\"training\":";
    jsonErrors(out, c.training);
    out += ",\"cross_validated\":";
    jsonErrors(out, c.crossValidated);
    out += std::string(",\"converged\":") + (c.converged ? "true" : "false") + ",\"pk\":";
    jsonScale(out, c.fitted);
    // Closes the fit object, then the outer one; jsonScale has already closed its own.
    out += "}}\n";
    return out;
}

std::string pkFileText(const RunInfo &run, const Calibration &c)
{
    // A line end in the file name must not end the comment and start a line of values.
    std::string file = run.file;
    // The cast matters where char is signed: the bytes of a UTF-8 name from 0x80 up would be
    // negative, compare as less than 0x20 and all turn into question marks.
    for (char &ch : file)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            ch = '?';
    const std::vector<std::string> comments = {
        "pK scale fitted by velmora-fit to the measured pIs of " + file,
        std::to_string(run.rows) + " rows; model " + modelText(run, c) + "; started from " +
            c.start,
        "training RMSE " + fixed(c.training.rmse, 6) + ", " + foldsText(run.options) + " RMSE " +
            fixed(c.crossValidated.rmse, 6) + " (seed " + std::to_string(run.options.seed) + ")"};
    OwnedPkSet fitted = pkSetOf(run.name, c.fitted);
    // The basis must be set before the set is formatted, or the file would be written without the
    // lengths of the rows it was fitted to.
    fitted.setFittedTo(run.fittedTo);
    return formatPkFile(fitted.set(), comments);
}

std::string predictionsText(const std::vector<MeasuredRow> &rows, const Calibration &c)
{
    std::string out = "line\tsequence\tmeasured\tpI_" + c.start + "\tpI_fitted\tpI_cv\tfold\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += std::to_string(rows[i].line) + "\t";
        // ProForma may hold white space of any kind, a quoted field even a line end.
        text::appendTsvField(out, rows[i].sequence);
        // Row i of the table belongs to entry i of each prediction vector and of fold, so rows
        // must be the very list that was calibrated, in the same order. Folds count from 0 inside
        // and from 1 in the output.
        out += "\t" + shortestText(rows[i].measured) + "\t" + fixed(c.startPredictions[i], 6) +
               "\t" + fixed(c.trainingPredictions[i], 6) + "\t" +
               fixed(c.crossValidatedPredictions[i], 6) + "\t" + std::to_string(c.fold[i] + 1) +
               "\n";
    }
    return out;
}

} // namespace velmora::fit
