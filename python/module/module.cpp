// SPDX-License-Identifier: Apache-2.0
// velmora._core: the compiled half of the velmora package. Python objects become texts and
// options here, under Python's lock; the figures are made without it by the library code the
// programs run (batchcompute, tablerun, lib/fit). The public functions, their type rules and
// docstrings are in velmora/__init__.py, which calls these.

#include "analysis/numbertext.h"
#include "analysis/ownedpkset.h"
#include "analysis/pkfile.h"
#include "analysis/pkset.h"
#include "analysis/proforma.h"
#include "analysis/quotedtext.h"
#include "python/module/interrupt.h"
#include "python/module/texts.h"
#include "rows/batchcompute.h"
#include "rows/inputnames.h"
#include "rows/pipeline.h"
#include "rows/runrules.h"
#include "rows/tablerun.h"
#include "text/cores.h"
#include "text/pkfileread.h"
#include "text/textescape.h"
#ifdef VELMORA_STRUCTURE
#include "structure/structurerun.h"
#endif

#ifdef VELMORA_HAVE_FIT
#include "fit/fitcalibration.h"
#include "fit/fitnames.h"
#include "fit/fittable.h"
#endif

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace velmora::python {
namespace {

using rows::BatchFault;
using rows::BatchRequest;
using rows::computeBatch;
using rows::Figure;
using rows::runTable;
using rows::TablePiece;
using rows::TableRequest;
using rows::TableRun;
using rows::zeroByteMessage;

// A pK scale as Python holds it: a row of the built-in table (so that the searches use its
// tables, as the CLI's -s does) or a scale of one's own (as --pk-file loads it).
class Scale
{
public:
    // Only the address is kept, so the row must outlive the scale and each copy of it.
    explicit Scale(const PkSet &builtIn) : builtIn_(&builtIn) {}
    // The set goes behind a shared pointer, so that copying a Scale copies no pKs and the address
    // that set() gives holds for as long as one of the copies lives.
    explicit Scale(OwnedPkSet owned) : owned_(std::make_shared<const OwnedPkSet>(std::move(owned)))
    {
    }

    // The constructors set one of the two pointers, so a null builtIn_ means that owned_ holds the
    // scale. A scale of one's own that has been moved from has neither, and must not be asked for
    // its set.
    const PkSet &set() const { return builtIn_ ? *builtIn_ : owned_->set(); }
    bool builtIn() const { return builtIn_ != nullptr; }

private:
    const PkSet *builtIn_ = nullptr;
    std::shared_ptr<const OwnedPkSet> owned_;
};

// A message that holds a file's name, whose bytes need not be UTF-8: they come back as the os
// module's surrogates (py::value_error would lose the whole message).
[[noreturn]] void raiseNamingFile(const std::string &message)
{
    // A byte that is not part of valid UTF-8 becomes one surrogate: 0xFF, for example, becomes
    // U+DCFF, which os.fsencode turns back into the same byte.
    PyObject *text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                          "surrogateescape");
    // A failed decode has left a Python error of its own, which the throw below then carries
    // instead.
    if (text != nullptr) {
        PyErr_SetObject(PyExc_ValueError, text);
        // The error indicator holds its own reference to the text, so the one made here is given
        // up.
        Py_DECREF(text);
    }
    // The constructor picks up the Python error that is pending, so one must have been set by now
    // on either path.
    throw py::error_already_set();
}

// A str as UTF-8; a lone surrogate has none, and would otherwise surface as a failed cast.
std::string utf8Of(const py::handle &text, const char *what)
{
    Py_ssize_t size = 0;
    // A failure leaves a UnicodeEncodeError pending, which is cleared below so that the ValueError
    // takes its place.
    const char *utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        throw py::value_error(std::string(what) +
                              " is not valid Unicode (it holds a lone surrogate)");
    }
    // The buffer belongs to the str object, so the bytes are copied out. The size is passed along
    // because the text may hold zero bytes, at which a plain C string would end.
    return std::string(utf8, static_cast<std::size_t>(size));
}

Scale builtInScale(const std::string &name)
{
    // A null pointer means that no scale has the name. A found one is wrapped without a copy, so
    // that the Scale refers to the table's own row.
    if (const PkSet *set = findPkScale(name))
        return Scale(*set);
    throw py::value_error(unknownPkScale(quotedText(name)));
}

Scale scaleFromText(std::string_view text, const std::string &source)
{
    // The parser does not throw for a bad text: it leaves file.scale empty and puts the reason in
    // file.error, which has to be looked at before the scale is moved out.
    PkFile file = parsePkFile(text, source);
    if (!file.scale)
        raiseNamingFile(file.error); // whole, whatever the source's name holds

    return Scale(std::move(*file.scale));
}

// Checks the types and turns the numbers into doubles, then hands the pairs to pkFileFromPairs as
// if they were the lines of a pK file. Whatever that refuses comes back in file.error and is
// raised as a ValueError.
Scale scaleFromPks(const py::str &nameText, const py::object &mapping)
{
    // Tested before the conversion below, since dict() would also take a list of pairs. Any
    // Mapping passes, not just a dict.
    if (!py::isinstance(mapping, py::module_::import("collections.abc").attr("Mapping")))
        throw py::type_error("pks is a dict of the pK file's keys to numbers, not " +
                             aTypeOf(mapping));
    // A dict is used as it is; another Mapping is copied into a new one.
    const py::dict pks(mapping);
    const std::string name = utf8Of(nameText, "the name");
    PkPairs pairs;
    for (const auto &item : pks) {
        if (!py::isinstance<py::str>(item.first))
            throw py::type_error("the keys of pks are str, as a pK file's keys; got " +
                                 std::string(py::str(py::type::of(item.first).attr("__name__"))));
        const std::string key = utf8Of(item.first, "a key of pks");
        // In Python bool is a kind of int, so it is refused first; otherwise True would pass as a
        // pK of 1. The test for __float__ lets in number types that are neither float nor int,
        // such as Decimal.
        if (py::isinstance<py::bool_>(item.second) ||
            !(py::isinstance<py::float_>(item.second) || py::isinstance<py::int_>(item.second) ||
              py::hasattr(item.second, "__float__")))
            throw py::type_error("the value of '" + key + "' is " + aTypeOf(item.second) +
                                 ", not a number");
        const double value = PyFloat_AsDouble(item.second.ptr());
        // -1.0 is both an ordinary result and the sign of an error, so the pending error decides.
        // A value of -1 goes on to the pairs, while 10**400 overflows and is refused here.
        if (value == -1.0 && PyErr_Occurred()) {
            PyErr_Clear(); // an int past a double's range
            throw py::value_error("the value of '" + key + "' is not a finite number");
        }
        pairs.emplace_back(key, value);
    }
    // As with a text, an empty file.scale is the sign of failure. The message holds no file name
    // here, so a plain ValueError can carry it.
    PkFile file = pkFileFromPairs(name, pairs);
    if (!file.scale)
        throw py::value_error(file.error);
    return Scale(std::move(*file.scale));
}

// Every key of the scale's pK file but its name, so that the dict holds whatever the format
// does (terminal rules, couplings, the pH map) and from_pks reads it back whole.
py::dict pksOf(const PkSet &set)
{
    // Made anew at each call, so a caller may change the dict without touching the scale.
    py::dict pks;
    for (const auto &[key, value] : pkFilePairs(set))
        pks[py::str(key)] = value;
    return pks;
}

std::string reprOf(const Scale &scale)
{
    const PkSet &set = scale.set();
    // A built-in scale is shown as the call that makes it again. One's own scale has no such short
    // form, so it gets a summary in angle brackets.
    if (scale.builtIn())
        return "Scale.builtin('" + std::string(set.name) + "')";
    std::string text = "<Scale '" + std::string(set.name) + "':";
    // The loop below pairs each value with its key by index alone, so groupPks() and kGroupKeys
    // must list the nine groups in the same order.
    const std::array<double, 9> groups = set.groupPks();
    for (std::size_t g = 0; g < groups.size(); ++g)
        text += " " + std::string(kGroupKeys[g]) + "=" + shortestText(groups[g]);
    int terminal = 0;
    // The two ends are counted apart: a letter with a pK at both the N-terminus and the C-terminus
    // adds 2.
    for (char c = 'A'; c <= 'Z'; ++c)
        terminal += (set.nTerminal.has(c) ? 1 : 0) + (set.cTerminal.has(c) ? 1 : 0);
    if (terminal > 0)
        text += ", " + std::to_string(terminal) + " terminal pK" + (terminal == 1 ? "" : "s");
    if (set.hasElectrostatics())
        text += ", couplings and a pH map";
    // A longest of 0 stands for lengths that are not known, as in fittedLength, and then nothing
    // is said of the fit.
    if (set.fittedTo.longest > 0)
        text += ", fitted to " + std::string(fitBasisName(set.fittedTo.kind)) + " (median " +
                std::to_string(set.fittedTo.median) + ", longest " +
                std::to_string(set.fittedTo.longest) + " residues)";
    return text + ">";
}

// The same pK file's text: what the hash reads and a pickle keeps, so that equal scales hash
// alike and a copy equals its original. The text holds what a scale was fitted to (one scale
// warns of long records where the other does not), and writes no shift of 0, where a fit's
// rounding may leave one of -0 that bit for bit would differ.
bool sameScale(const Scale &a, const Scale &b)
{
    return formatPkFile(a.set()) == formatPkFile(b.set());
}

// A fitted length as Python has it: None where it is not known.
py::object fittedLength(int residues)
{
    // Both branches are spelled as py::object because the conditional operator needs one common
    // type.
    return residues > 0 ? py::object(py::int_(residues)) : py::object(py::none());
}

Scale builtInScaleOf(const py::str &name)
{
    return builtInScale(utf8Of(name, "the scale's name"));
}

// A str, or the name of a built-in scale, as the functions take it.
Scale scaleArgument(const py::handle &scale)
{
    // The copy shares the pK set with the Python object, so the set stays alive for the call even
    // if another thread drops that object while the lock is given up.
    if (py::isinstance<Scale>(scale))
        return scale.cast<Scale>();
    if (py::isinstance<py::str>(scale))
        return builtInScaleOf(py::reinterpret_borrow<py::str>(scale));
    throw py::type_error("scale is a name or a velmora.Scale, not " + aTypeOf(scale));
}

FixedModifications fixedModifications(const std::vector<std::string> &options)
{
    FixedModifications fixed;
    for (const std::string &option : options) {
        // The entries go into the same object one after another, so each is judged with the
        // earlier ones in place. The first to be refused ends the call, and the message quotes it.
        const std::string problem = addFixedModification(option, fixed);
        if (!problem.empty())
            throw py::value_error("fixed_mods " + quotedText(option) + ": " + problem);
    }
    return fixed;
}

// Calls of up to this many texts and bytes end in well under a second: not interruptible, since
// a thread would cost a scalar call more than its figure.
constexpr std::size_t kInterruptibleTexts = 32768;
// 1048576 bytes. Both limits are inclusive: a call of exactly this size still runs without the
// signal checks.
constexpr std::size_t kInterruptibleBytes = std::size_t{1} << 20;

// Either limit alone is enough, so that a few very long sequences count as a long call just as
// many short ones do.
bool worthInterrupting(const rows::TextViews &texts)
{
    if (texts.size() > kInterruptibleTexts)
        return true;
    std::size_t bytes = 0;
    // The sum stops once it has passed the limit. With a first text of 2000000 bytes one step
    // settles the answer, and the first test has already bounded the count at 32768.
    for (std::size_t i = 0; i < texts.size() && bytes <= kInterruptibleBytes; ++i)
        bytes += texts[i].size();
    return bytes > kInterruptibleBytes;
}

// Returns (figures, fault, note) where fault is None or (index, message, is_type_error); the
// caller raises, naming the element its own way (a Series by its label), or warns of the note
// (the texts longer than a peptide-fitted scale saw) once it holds Python's lock again.
py::tuple compute(const std::string &figure, const py::handle &sequences, const py::handle &scale,
                  double pH, bool exact, bool proforma, const std::vector<std::string> &fixed,
                  unsigned threads, bool nanOnFault)
{
    BatchRequest request;
    // The name is looked up first, so that an unknown figure is refused before the sequences are
    // read.
    const std::optional<Figure> named = rows::figureNamed(figure);
    if (!named)
        throw py::value_error("no figure '" + figure + "'");
    request.figure = *named;
    // Owns the scale that request.set points to, so it is declared out here and must live until
    // computeBatch has returned.
    std::optional<Scale> held;
    // For the other figures the scale argument is not even looked at, so it may be of any type.
    if (request.figure == Figure::IsoelectricPoint || request.figure == Figure::Charge) {
        held = scaleArgument(scale);
        request.set = &held->set();
    }
    request.pH = pH;
    request.exact = exact;
    request.proforma = proforma;
    request.fixed = fixedModifications(fixed);
    request.threads = threads;
    std::string note;
    // The note is written into this string during the run, so it is read only once the run is
    // over.
    request.note = &note;

    // The run reads the views without Python's lock, so texts has to stay in place until it has
    // ended.
    const Texts texts(sequences, threads);
    BatchFault fault = texts.fault();
    // One slot for each text, allocated here because making a Python object needs the lock. The
    // slots hold nothing of use until computeBatch has written them.
    py::array_t<double> out(static_cast<py::ssize_t>(texts.views().size()));
    // A fault met while reading the sequences decides the call, so no figure is made. With
    // nanOnFault the run goes ahead all the same.
    if (!fault.found() || nanOnFault) {
        std::atomic<bool> stop{false};
        request.stop = &stop;
        const auto run = [&] {
            // Replaces the fault that texts reported. One can be present at this point only with
            // nanOnFault, where it must not end the call.
            fault = computeBatch(request, texts.views(), out.mutable_data(), nanOnFault);
        };
        // Both ways give up the lock, so other Python threads can go on. They differ in that the
        // long call is watched for signals and the short one is spared the cost of a thread.
        if (worthInterrupting(texts.views())) {
            runInterruptibly(stop, run);
        } else {
            const py::gil_scoped_release unlocked;
            run();
        }
    }
    // The array is dropped here, even if it is partly filled, so the caller gets either the
    // figures or a fault.
    if (fault.found())
        return py::make_tuple(py::none(), py::make_tuple(fault.index, fault.message, fault.notText),
                              "");
    return py::make_tuple(out, py::none(), note);
}

// New references, given up when not handed on (all under Python's lock).
class HeldObjects
{
public:
    HeldObjects() = default;
    // A copy would hold the same pointers without references of its own, and each object would be
    // given up twice.
    HeldObjects(const HeldObjects &) = delete;
    HeldObjects &operator=(const HeldObjects &) = delete;
    ~HeldObjects()
    {
        // Slots whose object was handed on hold null, which Py_XDECREF passes over.
        for (PyObject *object : objects_)
            Py_XDECREF(object);
    }
    // Takes over the caller's reference without adding one, so the caller must not give it up as
    // well.
    void push(PyObject *object) { objects_.push_back(object); }
    // The caller now owns the reference. The null left in the slot keeps the destructor away from
    // it, and a second release of the same index would return null.
    PyObject *release(std::size_t i) { return std::exchange(objects_[i], nullptr); }

private:
    std::vector<PyObject *> objects_;
};

// The ids of a piece as str objects; their bytes are freed. An id is bytes: one that is not
// UTF-8 keeps them as surrogates, as the os module keeps file names.
void appendIds(TablePiece &piece, HeldObjects &ids)
{
    // The ids lie end to end in one buffer, and idEnd holds where each one stops. For abc and de
    // the buffer is abcde and idEnd is 3, 5, so the slices are 0 to 3 and 3 to 5; an empty id
    // repeats the end before it.
    std::size_t start = 0;
    for (const std::size_t end : piece.idEnd) {
        PyObject *id = PyUnicode_DecodeUTF8(
            piece.ids.data() + start, static_cast<Py_ssize_t>(end - start), "surrogateescape");
        // The objects made so far are already in ids, whose destructor gives them up as the
        // exception passes.
        if (id == nullptr)
            throw py::error_already_set();
        ids.push(id);
        start = end;
    }
    // Tells table() that this piece is done; without it the ids would be taken a second time from
    // buffers that are empty by then.
    piece.idsTaken = true;
    // clear() would keep the memory, whereas swapping with an empty temporary frees it at once.
    // This matters in a long run, where pieces go on arriving.
    std::string().swap(piece.ids);
    std::vector<std::size_t>().swap(piece.idEnd);
}

// The table's columns as numpy arrays (ids as an object array of str), and what the run said.
py::dict table(const std::vector<std::string> &files, const py::sequence &scales,
               const std::string &input, bool proforma, const std::vector<std::string> &fixed,
               bool mono, bool exact, const std::vector<double> &chargeAt, unsigned threads)
{
    TableRequest request;
    request.files = files;
    // request keeps only the addresses of the sets, so these copies must live until the run is
    // over.
    std::vector<Scale> held;
    held.reserve(scales.size());
    for (const auto &scale : scales)
        held.push_back(scaleArgument(scale));
    for (const Scale &scale : held)
        request.sets.push_back(&scale.set());
    // An unknown name is refused here, before a file is opened or a thread started, and the
    // message lists the valid ones.
    if (const std::optional<input::InputFormat> format = rows::inputNamed(input))
        request.input = *format;
    else
        throw py::value_error("unknown input '" + input + "'; valid inputs: " + rows::inputNames());
    request.proforma = proforma;
    request.fixed = fixedModifications(fixed);
    request.mono = mono;
    request.exact = exact;
    request.chargeAt = chargeAt;
    request.threads = threads;

    // The ids become str objects as their pieces arrive, while later rows are made: only
    // that needs Python's lock, and it would otherwise come after the whole run.
    HeldObjects ids;
    // Row i of the table later gets the i-th object pushed here, so the pieces have to be handed
    // over in the order of their rows.
    const auto takeIds = [&ids](TablePiece &piece) {
        // The run goes on without Python's lock, so it is taken for this one piece and given up
        // again at the end of the call.
        const py::gil_scoped_acquire locked;
        appendIds(piece, ids);
    };
    TableRun run;
    std::atomic<bool> stop{false};
    request.stop = &stop;
    // run is assigned inside the work and read only after this call has returned. If a signal
    // handler raises, the exception leaves from here and the ids collected so far are given up
    // with the lock held.
    runInterruptibly(stop, [&] { run = runTable(request, takeIds); });
    py::dict result;
    result["fault"] = run.fault;
    std::vector<std::string> messages;
    for (const std::string &line : run.messages)
        messages.push_back(line);
    result["messages"] = messages;
    result["note"] = run.note;
    // After a fault the dict holds just the fault, the messages and the note, so the caller must
    // look at the fault before asking for columns.
    if (!run.fault.empty())
        return result;

    const auto rows = static_cast<py::ssize_t>(run.rows);
    py::list names;
    py::list columns;
    py::list masks;
    // Which of a piece's points columns comes next. Only the columns that are neither id, count
    // nor mass use it up, so those must come in run.columns in the same order as in points.
    std::size_t point = 0;
    for (const rows::Column &column : run.columns) {
        names.append(column.name);
        py::object mask = py::none();
        if (column.field == rows::Field::Id) {
            // Takes up the pieces that takeIds did not get to. They are appended behind the ids
            // already held, so the rows keep their order only if the untaken pieces are the last
            // ones.
            for (const auto &piece : run.pieces)
                if (!piece->idsTaken)
                    appendIds(*piece, ids);
            // An array of Python object pointers. The empty strides leave the layout to numpy,
            // which makes it contiguous, so the slots can be filled by index.
            py::array array(py::dtype("O"), {rows}, {});
            auto **slots = static_cast<PyObject **>(array.mutable_data());
            for (py::ssize_t i = 0; i < rows; ++i) {
                // A new slot may hold null or a reference that numpy put there, and that is given
                // up before it is overwritten.
                Py_XDECREF(slots[i]);
                // Ownership passes to the array, which gives the reference up when it is itself
                // destroyed.
                slots[i] = ids.release(static_cast<std::size_t>(i));
            }
            columns.append(array);
        } else if (column.field == rows::Field::Residues || column.field == rows::Field::Skipped) {
            const bool residues = column.field == rows::Field::Residues;
            py::array_t<std::int64_t> counts(rows);
            // An integer has no NaN to mark a failed row with, so the count columns come with a
            // mask. For the other columns the mask stays None.
            py::array_t<bool> failed(rows);
            std::int64_t *p = counts.mutable_data();
            bool *f = failed.mutable_data();
            for (const auto &piece : run.pieces) {
                auto &source = residues ? piece->residues : piece->skipped;
                std::memcpy(p, source.data(), source.size() * sizeof(std::int64_t));
                // The failed flags are read but not freed, since the residues and the skipped
                // column each build a mask from them.
                for (std::size_t i = 0; i < source.size(); ++i)
                    f[i] = piece->failed[i] != 0;
                // Both pointers move on by the piece's rows: after pieces of 512 and 300 rows the
                // next one starts at row 812. The pieces together must hold exactly run.rows rows,
                // or the copies would not fit the arrays.
                p += source.size();
                f += source.size();
                // Freed as soon as it is copied, so that the whole table is not held in memory
                // twice.
                std::vector<std::int64_t>().swap(source);
            }
            columns.append(counts);
            mask = failed;
        } else {
            py::array_t<double> figures(rows);
            double *p = figures.mutable_data();
            for (const auto &piece : run.pieces) {
                // A column that is neither Mass nor MonoMass is taken to be a points column, so a
                // new kind of field needs a branch of its own before this one.
                std::vector<double> &source = column.field == rows::Field::Mass ? piece->mass
                                              : column.field == rows::Field::MonoMass
                                                  ? piece->mono
                                                  : piece->points[point];
                std::memcpy(p, source.data(), source.size() * sizeof(double));
                p += source.size();
                std::vector<double>().swap(source);
            }
            // Moves on only after all pieces have been copied, since each piece holds its own part
            // of the same column.
            if (column.field != rows::Field::Mass && column.field != rows::Field::MonoMass)
                ++point;
            columns.append(figures);
        }
        // Appended for each column, None included, so that one index fits names, columns and masks
        // alike.
        masks.append(mask);
    }
    result["names"] = names;
    result["columns"] = columns;
    result["masks"] = masks;
    return result;
}

#ifdef VELMORA_HAVE_FIT
// One set of keys for the training errors, the cross-validated errors and each built-in scale's
// score, which fitScale extends with a name.
py::dict errorsOf(const fit::ErrorSummary &errors)
{
    py::dict out;
    out["rmse"] = errors.rmse;
    out["mae"] = errors.mae;
    out["max_error"] = errors.maxError;
    out["within"] = errors.within;
    return out;
}

// Returns (None, skipped) when some row cannot be used and skip is false, else (result,
// skipped); skipped lists (index, reason).
py::tuple fitScale(const std::vector<py::object> &sequences, const std::vector<double> &measured,
                   const std::string &model, const std::string &loss, int folds, std::uint64_t seed,
                   bool proforma, const std::vector<std::string> &fixed, const std::string &name,
                   bool skip, bool map, bool shifts)
{
    // The loop below reads both lists by the same index, so a difference in length has to be
    // refused first.
    if (sequences.size() != measured.size())
        throw py::value_error(std::to_string(sequences.size()) + " sequences but " +
                              std::to_string(measured.size()) + " measured pIs");
    fit::CalibrationOptions options;
    if (const std::optional<fit::Model> named = fit::modelNamed(model))
        options.fit.model = *named;
    else
        throw py::value_error(fit::unknownModel(model));
    // Turning the map off for a model that has none is refused rather than ignored, and the same
    // goes for shifts below. Leaving both on is accepted with each model.
    if (!map && options.fit.model != fit::Model::Electrostatic)
        throw py::value_error("map=False needs model='electrostatic', the only model with a "
                              "pH map");
    options.fit.map = map;
    if (!shifts && options.fit.model != fit::Model::Electrostatic)
        throw py::value_error("shifts=False needs model='electrostatic', the only model with "
                              "neighbour shifts");
    options.fit.shifts = shifts;
    if (const std::optional<fit::Loss> named = fit::lossNamed(loss))
        options.fit.loss = *named;
    else
        throw py::value_error(fit::unknownLoss(loss));
    // Both limits are themselves allowed.
    if (folds < fit::kFewestFolds || folds > fit::kMostFolds)
        throw py::value_error("folds is " + std::to_string(folds) + ", not " +
                              std::to_string(fit::kFewestFolds) + " to " +
                              std::to_string(fit::kMostFolds));
    options.folds = folds;
    options.seed = seed;
    // The name is needed only once the fit is done, but it is checked now, so that a long fit does
    // not end in a refusal.
    if (!isPlainName(name) || findPkScale(name) || name == "all")
        throw py::value_error("name " + quotedText(name) +
                              " is not a plain word of its own (letters, digits and _, at most "
                              "64, no built-in scale's)");

    fit::TableOptions table;
    table.proforma = proforma;
    table.fixed = fixedModifications(fixed);
    // Tested after the entries were parsed, so a malformed entry is reported before the missing
    // proforma=True.
    if (!fixed.empty() && !proforma)
        throw py::value_error("fixed_mods apply to proforma=True only");
    // One reader serves all the rows. It is made from table.fixed, so the fixed modifications must
    // be complete by this line.
    ProFormaReader reader(table.fixed);
    std::vector<fit::MeasuredRow> rows;
    // Runs parallel to rows: used[k] is the place in the input that rows[k] came from. If the
    // second of four sequences is skipped, used holds 0, 2, 3.
    std::vector<std::size_t> used;
    py::list skipped;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        fit::MeasuredRow row;
        row.line = i;
        std::string reason;
        // The checks run in turn and the first problem found becomes the reason. modelProblem
        // comes last because it looks at the row that readSequenceField has filled.
        if (!py::isinstance<py::str>(sequences[i])) {
            reason = sequences[i].is_none() ? "is a missing value (None), not a str"
                                            : "is " + aTypeOf(sequences[i]) + ", not a str";
        } else {
            const std::string text = utf8Of(sequences[i], "the sequence");
            const std::size_t zero = text.find('\0');
            // A zero byte is looked for first, and then the field is not read at all. Otherwise an
            // empty reason means that the sequence was read into row.
            reason = zero != std::string::npos ? zeroByteMessage(text, zero)
                                               : fit::readSequenceField(text, table, reader, row);
            if (reason.empty())
                reason = fit::checkMeasuredPi(measured[i], shortestText(measured[i]));
            if (reason.empty())
                reason = fit::modelProblem(row, options.fit.model);
        }
        if (!reason.empty()) {
            skipped.append(py::make_tuple(i, reason));
            continue;
        }
        // Set only now, for a row that passed every check; rows, used and the measured values thus
        // stay in step.
        row.measured = measured[i];
        rows.push_back(std::move(row));
        used.push_back(i);
    }
    // Comes after the whole loop, so that the caller can report all unusable rows at once and not
    // just the first.
    if (!skip && !skipped.empty())
        return py::make_tuple(py::none(), skipped);
    // Looks at the rows that are left as a whole, together with the options, and so has to wait
    // until the skipped ones are out.
    const std::string problem = fit::calibrationProblem(rows, options);
    if (!problem.empty())
        throw py::value_error(problem);

    fit::Calibration c;
    std::atomic<bool> stop{false};
    options.fit.stop = &stop;
    // The work uses this call's own rows, options and c. They stay in place because
    // runInterruptibly does not return, or raise, before the work has ended.
    runInterruptibly(stop, [&] { c = fit::calibrate(rows, options); });
    py::dict out;
    OwnedPkSet fitted = fit::pkSetOf(name, c.fitted);
    // As velmora-fit's pK file: what the rows used were, so that the lab's scale warns too.
    fitted.setFittedTo(fit::fittedBasis(rows));
    // The Scale takes the set over, so what it was fitted to has to be written into it before this
    // line.
    out["scale"] = Scale(std::move(fitted));
    out["start"] = c.start;
    out["training"] = errorsOf(c.training);
    out["cross_validated"] = errorsOf(c.crossValidated);
    out["noise"] = c.noise;
    out["penalty"] = c.penalty;
    out["shift_penalty"] = c.shiftPenalty;
    out["converged"] = c.converged;
    py::list scores;
    for (const fit::ScaleScore &score : c.builtIns) {
        py::dict row = errorsOf(score.errors);
        row["name"] = score.name;
        scores.append(row);
    }
    out["scores"] = scores;
    out["rows"] = used;
    // Taken from the rows rather than from the arguments, so the skipped ones are left out and the
    // list matches the indices under rows, as the measured values below do.
    py::list kept;
    for (const fit::MeasuredRow &row : rows)
        kept.append(py::str(row.sequence));
    out["sequences"] = kept;
    std::vector<double> values;
    for (const fit::MeasuredRow &row : rows)
        values.push_back(row.measured);
    out["measured"] = values;
    out["start_predictions"] = c.startPredictions;
    out["training_predictions"] = c.trainingPredictions;
    out["cv_predictions"] = c.crossValidatedPredictions;
    std::vector<int> fold;
    // The folds are shown to Python one higher than calibrate gives them, so its fold 0 becomes 1.
    for (const int f : c.fold)
        fold.push_back(f + 1);
    out["fold"] = fold;
    // skipped can hold entries here only when skip is true; they are handed back so that the
    // caller can tell which rows were left out.
    return py::make_tuple(out, skipped);
}
#endif

#ifdef VELMORA_STRUCTURE
// Structures as velmora-cli --input smiles gives them: a dict of its columns (names, lists),
// the elements RDKit refused (index, reason) and the notes (index, message).
py::dict fromSmiles(const std::vector<std::string> &smiles, const std::vector<std::string> &names,
                    const py::sequence &scales, bool mono, bool exact,
                    const std::vector<double> &chargeAt, bool groups,
                    const std::vector<std::string> &groupFiles, unsigned threads)
{
    // options.output holds only the addresses of the sets, and the group texts further down need
    // the scales again, so the copies are kept to the end of the function.
    std::vector<Scale> held;
    for (const auto &scale : scales)
        held.push_back(scaleArgument(scale));
    structure::StructureRunOptions options;
    for (const Scale &scale : held)
        options.output.sets.push_back(&scale.set());
    options.output.mono = mono;
    options.output.exact = exact;
    options.output.chargeAt = chargeAt;
    options.groups = groups;
    options.table = structure::GroupTable::builtIn();
    py::dict result;
    // The files build on one another: each is read on top of the table so far, starting from the
    // built-in one, so their order can change the result.
    for (const std::string &path : groupFiles) {
        std::string error;
        auto table = structure::readGroupFile(path, options.table.get(), error);
        // A null table is the sign of failure, with the reason in error. The dict returned then
        // holds only the fault, and no structure has been computed.
        if (!table) {
            result["fault"] = error;
            return result;
        }
        // Replaced only after the read, since readGroupFile is given the old table to build on.
        options.table = std::move(table);
    }
    result["fault"] = "";
    const std::size_t n = smiles.size();
    const std::size_t sets = held.size();
    structure::StructureBatch batch;
    std::atomic<bool> stop{false};
    // A structure takes RDKit a fifth of a millisecond: Ctrl+C is looked for between them.
    runInterruptibly(stop,
                     [&] { structure::computeStructures(options, smiles, threads, &stop, batch); });
    const std::vector<structure::Structure> &read = batch.structures;
    const std::vector<structure::StructureFigures> &figures = batch.figures;
    // Supplies the column names alone. The values are appended by hand below, so their order (ids,
    // atoms, mass, monoisotopic mass if asked for, pIs, charges, groups) has to match that of the
    // names.
    const structure::StructureRows columns(options);
    py::list columnNames;
    py::list columnValues;
    for (std::size_t c = 0; c < columns.columns().size(); ++c)
        columnNames.append(columns.columns()[c]);
    py::list ids;
    py::list atoms;
    py::list mass;
    py::list monoMass;
    for (std::size_t i = 0; i < n; ++i) {
        // names may be shorter than smiles or have empty entries, and the SMILES text then serves
        // as the id. With names a and an empty one for three structures, the ids are a, the second
        // SMILES and the third.
        ids.append(i < names.size() && !names[i].empty() ? names[i] : smiles[i]);
        const bool ok = read[i].ok();
        // A refused structure has no atom count, so it gets None; its masses are floats and get
        // NaN.
        atoms.append(ok ? py::object(py::int_(read[i].atoms)) : py::object(py::none()));
        mass.append(ok ? read[i].averageMass : NAN);
        monoMass.append(ok ? read[i].monoisotopicMass : NAN);
    }
    columnValues.append(ids);
    columnValues.append(atoms);
    columnValues.append(mass);
    // The list is filled in either case but added only on request, as the name is.
    if (mono)
        columnValues.append(monoMass);
    for (std::size_t s = 0; s < sets; ++s) {
        py::list pI;
        // Refused structures are read here too, so computeStructures must leave one pI per scale
        // in the figures of each element, and likewise one charge for each scale and pH.
        for (std::size_t i = 0; i < n; ++i)
            pI.append(figures[i].pI[s]);
        columnValues.append(pI);
    }
    // Each structure's charges lie in one flat list: 2 scales and 3 pHs give k from 0 to 5, and so
    // six columns.
    for (std::size_t k = 0; k < sets * chargeAt.size(); ++k) {
        py::list charge;
        for (std::size_t i = 0; i < n; ++i)
            charge.append(figures[i].charge[k]);
        columnValues.append(charge);
    }
    if (groups) {
        // A column for each scale, since the text is made with that scale's pKs. It also uses the
        // final group table, the one the structures were computed with.
        for (std::size_t s = 0; s < sets; ++s) {
            py::list listed;
            for (std::size_t i = 0; i < n; ++i)
                listed.append(!read[i].ok() ? py::object(py::none())
                                            : py::object(py::str(structure::groupsText(
                                                  read[i], *options.table, held[s].set()))));
            columnValues.append(listed);
        }
    }
    py::list refusals;
    py::list notes;
    for (std::size_t i = 0; i < n; ++i) {
        // An element is listed as refused or with a note, not both. The note's last two characters
        // give way to NaN, so a note that is not empty must end in two characters meant to be
        // replaced.
        if (!read[i].ok())
            refusals.append(py::make_tuple(i, read[i].error));
        else if (const std::string_view note = structure::pointNote(figures[i]); !note.empty())
            notes.append(py::make_tuple(i, std::string(note.substr(0, note.size() - 2)) + "NaN"));
    }
    result["names"] = columnNames;
    result["columns"] = columnValues;
    result["refused"] = refusals;
    result["notes"] = notes;
    return result;
}
#endif

} // namespace
} // namespace velmora::python

// The name has to match that of the compiled module's file, since Python derives the init
// function's name from it at import.
PYBIND11_MODULE(_core, m)
{
    using namespace velmora;
    using namespace velmora::python;
    m.doc() = "The compiled part of velmora; use the functions of the velmora package.";
    m.attr("version") = VELMORA_VERSION;
    m.def("scale_names", [] {
        std::vector<std::string> names;
        // The names are copied into strings, because pybind11 makes the Python list after the
        // lambda has returned.
        for (const PkSet &set : pkScales)
            names.emplace_back(set.name);
        return names;
    });
    m.def("usable_threads", &text::usableThreads);
    // The run's rules for the lists of scales and charge pHs, as velmora-cli applies them.
    m.def("kept_scales", [](const std::vector<Scale> &scales) {
        std::vector<const PkSet *> sets;
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < scales.size(); ++i) {
            const std::size_t before = sets.size();
            // Adds the scale to sets, leaves sets as it is, or returns a problem. The addresses
            // stay good because scales lives for the whole call.
            const std::string problem = rows::addRunScale(sets, &scales[i].set());
            if (!problem.empty())
                throw py::value_error(problem);
            // Only a scale that made the list grow counts as kept. If the second of three leaves
            // it unchanged, the result is 0, 2, and the caller picks its scales by these indices.
            if (sets.size() > before)
                kept.push_back(i);
        }
        return kept;
    });
    m.def("same_charge_columns", &rows::sameChargeColumns);
    m.def("same_charge_columns_reason", &rows::sameChargeColumnsReason);
    m.def("input_names", [] {
        std::vector<std::string> names;
        for (const rows::InputName &input : rows::kInputNames)
            names.emplace_back(input.name);
        return names;
    });
    m.attr("most_threads") = rows::kMostThreads;
    m.def("modification_table", &modificationTable);

    // The casts and isinstance tests for Scale in the functions above work only once this
    // registration has run, which it has by the end of the import.
    py::class_<Scale>(m, "Scale",
                      R"(A pK scale: the nine group pKs, any per-residue terminal pKs and couplings.

Make one with Scale.builtin(name), Scale.from_file(path), Scale.from_text(text) or
Scale.from_pks(name, pks); every function that takes scale= takes a Scale or a built-in
scale's name. A Scale cannot be changed, and it pickles.

Example:
    >>> s = velmora.Scale.builtin("bjellqvist")
    >>> s.name, s.pks["n_term.A"]
    ('Bjellqvist', 7.59)
)")
        .def(py::init([](const py::args &, const py::kwargs &) -> Scale {
            // The constructor accepts any arguments, so that each attempt to call Scale directly
            // gets this message and not pybind11's list of signatures.
            throw py::type_error("a Scale is made by Scale.builtin(name), Scale.from_file(path), "
                                 "Scale.from_text(text) or Scale.from_pks(name, pks)");
        }))
        .def_static("builtin", &builtInScaleOf, py::arg("name"),
                    R"(The built-in scale of this name, in any case (as velmora-cli -s takes it).

Raises ValueError naming the valid names. velmora.scales() lists them.)")
        .def_static(
            "from_file",
            [](const py::object &path) {
                // The name's bytes as the os module has them, so that a name that is no UTF-8
                // opens too; a zero byte would end it early, at another file.
                const std::string name =
                    py::module_::import("os").attr("fsencode")(path).cast<std::string>();
                if (name.find('\0') != std::string::npos)
                    throw py::value_error("the path holds a zero byte");
                // Failure shows in an empty file.scale. The message may hold the path's raw bytes,
                // so it is raised by way of raiseNamingFile.
                PkFile file = text::readPkFile(name);
                if (!file.scale)
                    raiseNamingFile(file.error);
                return Scale(std::move(*file.scale));
            },
            py::arg("path"),
            R"(The scale of a pK file, the format velmora-cli --pk-file reads.

Raises ValueError with the file's name and line when it is not a valid pK file, or when it
cannot be read.)")
        .def_static(
            "from_text",
            [](const py::str &text, const py::str &source) {
                // Both are converted before parsing, so a lone surrogate in either is reported
                // under that argument's name.
                return scaleFromText(utf8Of(text, "the text"), utf8Of(source, "source"));
            },
            py::arg("text"), py::arg("source") = "text",
            R"(The scale of a pK file's text; source names it in messages.

The lines are '# comments' and 'key value': name, c_term, asp, glu, cys, tyr, his, n_term,
lys, arg (all required), n_term.X / c_term.X for residue letter X, and the electrostatic
model's coupling.D, map.PH and shift.KIND.X. Raises ValueError with the line when the text is not a valid pK
file.)")
        .def_static("from_pks", &scaleFromPks, py::arg("name"), py::arg("pks"),
                    R"(A scale named name from a dict of the pK file's keys to numbers.

Example:
    >>> pks = velmora.Scale.builtin("EMBOSS").pks
    >>> pks["his"] = 6.2
    >>> velmora.Scale.from_pks("my_emboss", pks).pks["his"]
    6.2
)")
        .def_property_readonly(
            "name", [](const Scale &s) { return std::string(s.set().name); }, "The scale's name.")
        .def_property_readonly(
            "pks", [](const Scale &s) { return pksOf(s.set()); },
            "A new dict of the pK file's keys to the scale's pKs.")
        .def_property_readonly("is_builtin", &Scale::builtIn,
                               "Whether the scale is one of the built-in table.")
        .def_property_readonly(
            "fitted_to",
            [](const Scale &s) { return std::string(fitBasisName(s.set().fittedTo.kind)); },
            R"(What the scale's values were fitted to: "peptides", "proteins", "published table"
or "not stated" (velmora-cli --list-sets' fitted_to column). A pK file states it by its
fitted.longest and fitted.median lengths.)")
        .def_property_readonly(
            "fitted_longest", [](const Scale &s) { return fittedLength(s.set().fittedTo.longest); },
            "Residues of the longest sequence the scale was fitted to, or None where not known. "
            "A scale fitted to peptides warns when it computes longer records.")
        .def_property_readonly(
            "fitted_median", [](const Scale &s) { return fittedLength(s.set().fittedTo.median); },
            "The median length in residues of the sequences the scale was fitted to, or None "
            "where not known.")
        .def(
            "to_text", [](const Scale &s) { return formatPkFile(s.set()); },
            "The scale as a pK file's text; Scale.from_text reads it back to the same pKs, bit "
            "for bit (a built-in scale's text needs a name of its own first).")
        .def("__repr__", &reprOf)
        .def("__eq__",
             [](const Scale &a, const py::object &b) {
                 // The type is tested first because the cast would throw for another one; a
                 // comparison with, say, a str is simply false.
                 return py::isinstance<Scale>(b) && sameScale(a, b.cast<Scale>());
             })
        .def("__hash__", [](const Scale &s) { return py::hash(py::str(formatPkFile(s.set()))); })
        // What a pickle holds (velmora/__init__.py makes the scale again from it): pybind11's
        // own pickling aborts the interpreter under protocols 0 and 1.
        .def("_state", [](const Scale &s) {
            // The flag tells how to read the second item: a built-in scale is kept by name, so
            // that it can become a row of the table again, and one's own by its whole text.
            return py::make_tuple(s.builtIn(),
                                  s.builtIn() ? std::string(s.set().name) : formatPkFile(s.set()));
        });

    // No argument names are bound here or for table, from_smiles and fit, so the Python side must
    // pass each argument by position. A change in a function's parameter order has to be made in
    // its caller too.
    m.def("compute", &compute);
    m.def("table", &table);
#ifdef VELMORA_STRUCTURE
    m.def("from_smiles", &fromSmiles);
    m.attr("has_structures") = true;
#else
    // Set in both kinds of build, so that Python can test the flag before it reaches for
    // from_smiles, which does not exist here.
    m.attr("has_structures") = false;
#endif
#ifdef VELMORA_HAVE_FIT
    m.def("fit", &fitScale);
    m.attr("has_fit") = true;
#else
    m.attr("has_fit") = false;
#endif
}
