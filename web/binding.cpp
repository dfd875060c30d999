// SPDX-License-Identifier: Apache-2.0
// The page's view of the engine: embind names for the Session and the scale table. Texts cross
// as JavaScript strings; rows leave as views of the session's memory, which the worker copies
// out at once.

#include "analysis/pkset.h"
#include "analysis/proforma.h"
#include "input/inputreader.h"
#include "input/recordparser.h"
#include "rows/inputnames.h"
#include "rows/rowformatter.h"
#include "rows/runrules.h"
#include "web/session.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace emscripten;

namespace velmora::web {
namespace {

LoadedScales &loadedScales()
{
    static LoadedScales scales;
    return scales;
}

val toArray(const std::vector<std::string> &texts)
{
    val array = val::array();
    for (const std::string &text : texts)
        array.call<void>("push", text);
    return array;
}

// The built-in scales in the table's order, then the loaded ones.
val scaleNames()
{
    std::vector<std::string> names;
    for (const PkSet &set : pkScales)
        names.emplace_back(set.name);
    for (const auto &loaded : loadedScales().all())
        names.push_back(loaded->name());
    return toArray(names);
}

// What each scale of scaleNames was fitted to, in words (fitBasisText; empty when a pK file
// does not say).
val scaleFits()
{
    std::vector<std::string> texts;
    for (const PkSet &set : pkScales)
        texts.push_back(fitBasisText(set.fittedTo));
    for (const auto &loaded : loadedScales().all())
        texts.push_back(fitBasisText(loaded->set().fittedTo));
    return toArray(texts);
}

// {name: the scale's, error: velmora-cli's message or empty, fitted: what it was fitted to, as
// scaleFits gives it}.
val loadPkFile(const std::string &text, const std::string &file)
{
    const LoadedScales::Loaded loaded = loadedScales().load(text, file);
    val out = val::object();
    out.set("name", loaded.name);
    out.set("error", loaded.error);
    const PkSet *set = loaded.error.empty() ? loadedScales().find(loaded.name) : nullptr;
    out.set("fitted", set ? fitBasisText(set->fittedTo) : std::string());
    return out;
}

// The page's options read into a session's, as velmora-cli reads its options: empty, or what
// is wrong in one of them (the page names the control).
// options: {input: "fasta" | "lines", proforma, exact, mono, sets: [names], chargeAt: [pH],
// fixedMods: ["MOD@X,Y"], decimals, gelSet: name or "", name, continuation}.
std::string readOptions(const val &options, SessionOptions &settings)
{
    settings.input =
        rows::inputNamed(options["input"].as<std::string>()).value_or(input::InputFormat::Fasta);
    settings.proforma = options["proforma"].as<bool>();
    settings.exact = options["exact"].as<bool>();
    settings.mono = options["mono"].as<bool>();
    settings.name = options["name"].as<std::string>();
    settings.continuation = options["continuation"].as<bool>();
    const val names = options["sets"];
    const unsigned count = names["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = names[i].as<std::string>();
        const PkSet *set = loadedScales().find(name);
        if (!set)
            set = findPkScale(name);
        if (set &&
            std::find(settings.sets.begin(), settings.sets.end(), set) == settings.sets.end())
            settings.sets.push_back(set);
    }
    // As velmora-cli without -s.
    if (settings.sets.empty())
        settings.sets.push_back(&pkScales[0]);

    const val pHs = options["chargeAt"];
    for (unsigned i = 0; i < pHs["length"].as<unsigned>(); ++i) {
        const double pH = pHs[i].as<double>() + 0.0; // -0 is 0, in its name too
        if (!(pH >= 0 && pH <= 14))
            return "the charge's pH " + rows::chargeColumnPh(pH) + " is not from 0 to 14";
        // Two columns of one name would be one JSON key with two values.
        if (const long same = rows::sameChargeColumns(settings.chargeAt, pH); same >= 0)
            return "the charge's pHs " +
                   rows::chargeColumnPh(settings.chargeAt[static_cast<std::size_t>(same)]) +
                   " and " + rows::chargeColumnPh(pH) + " " + rows::sameChargeColumnsReason(pH);
        settings.chargeAt.push_back(pH);
    }
    const val mods = options["fixedMods"];
    for (unsigned i = 0; i < mods["length"].as<unsigned>(); ++i) {
        const std::string text = mods[i].as<std::string>();
        const std::string problem = addFixedModification(text, settings.fixed);
        if (!problem.empty())
            return "fixed modification " + text + ": " + problem;
    }
    settings.decimals = options["decimals"].as<int>();
    if (settings.decimals < 4 || settings.decimals > 9)
        return "decimals of the exact pI are 4 to 9, not " + std::to_string(settings.decimals);
    const std::string gelSet = options["gelSet"].as<std::string>();
    if (!gelSet.empty()) {
        const auto at = std::find_if(settings.sets.begin(), settings.sets.end(),
                                     [&](const PkSet *set) { return set->name == gelSet; });
        if (at == settings.sets.end())
            return "the gel's scale " + gelSet + " is not one of the checked scales";
        settings.gelSet = static_cast<std::size_t>(at - settings.sets.begin());
    }
    return {};
}

std::string checkOptions(val options)
{
    SessionOptions settings;
    return readOptions(options, settings);
}

// Options checkOptions accepts.
Session *makeSession(val options)
{
    SessionOptions settings;
    readOptions(options, settings);
    return new Session(std::move(settings));
}

std::uintptr_t room(Session &session, std::size_t n)
{
    return reinterpret_cast<std::uintptr_t>(session.room(n));
}

val output(const Session &session, rows::Format format)
{
    const std::string_view rows = session.output(format);
    return val(typed_memory_view(rows.size(), reinterpret_cast<const std::uint8_t *>(rows.data())));
}

val columns(const Session &session)
{
    return toArray(session.columns());
}

val takeMessages(Session &session)
{
    return toArray(session.takeMessages());
}

double records(const Session &session)
{
    return static_cast<double>(session.records());
}

double bytesRead(const Session &session)
{
    return static_cast<double>(session.bytesRead());
}

// One count per length the run watches (Session::longRecordCounts), as numbers.
val longRecordCounts(const Session &session)
{
    val array = val::array();
    for (const std::uint64_t n : session.longRecordCounts())
        array.call<void>("push", static_cast<double>(n));
    return array;
}

// Another part's longRecordCounts, added to this session's for the one note of the run.
void addLongRecordCounts(Session &session, const val &counts)
{
    std::vector<std::uint64_t> added;
    const unsigned length = counts["length"].as<unsigned>();
    for (unsigned i = 0; i < length; ++i) {
        const double n = counts[i].as<double>();
        added.push_back(n > 0 ? static_cast<std::uint64_t>(n) : 0);
    }
    session.addLongRecordCounts(added);
}

double gelDrawn(const Session &session)
{
    return static_cast<double>(session.gelDrawn());
}

// A continuation's records for the gel, as views for the worker to copy: {pI, mass, idEnds,
// ids}.
val gelRecords(const Session &session)
{
    const Session::GelRecords &records = session.gelRecords();
    val out = val::object();
    out.set("pI", val(typed_memory_view(records.pI.size(), records.pI.data())));
    out.set("mass", val(typed_memory_view(records.mass.size(), records.mass.data())));
    out.set("idEnds", val(typed_memory_view(records.idEnds.size(), records.idEnds.data())));
    out.set("ids", val(typed_memory_view(records.ids.size(), reinterpret_cast<const std::uint8_t *>(
                                                                 records.ids.data()))));
    return out;
}

// Room for another session's records on this one's gel, as views shaped as gelRecords gives
// them, for the worker to fill: {pI, mass, idEnds, ids}; then addGelRecords(count).
val gelRoom(Session &session, std::size_t count, std::size_t idBytes)
{
    const Session::GelRoom room = session.gelRoom(count, idBytes);
    val out = val::object();
    out.set("pI", val(typed_memory_view(count, room.pI)));
    out.set("mass", val(typed_memory_view(count, room.mass)));
    out.set("idEnds", val(typed_memory_view(count, room.idEnds)));
    out.set("ids", val(typed_memory_view(idBytes, reinterpret_cast<std::uint8_t *>(room.ids))));
    return out;
}

// Where a later part of a file may start, as velmora-cli's file parts find it: bytes hold the
// byte before the split point, then what follows it. Its offset in bytes past that first byte;
// bytes.length - 1 when none starts there.
double firstRecordStart(const std::string &input, const std::string &bytes)
{
    if (bytes.size() < 2)
        return static_cast<double>(bytes.size()) - 1;
    const input::InputFormat format = rows::inputNamed(input).value_or(input::InputFormat::Fasta);
    return static_cast<double>(input::RecordParser::firstRecordStart(
        format, bytes.data() + 1, bytes.size() - 1, bytes[0] == '\n' || bytes[0] == '\r'));
}

// Whether a file whose first bytes are head (splitHeadSize of them) may be read in parts, as
// velmora-cli decides for its file parts.
bool splittable(const std::string &head)
{
    return input::InputReader::splitStartOfHead(head).has_value();
}

} // namespace

EMSCRIPTEN_BINDINGS(velmora)
{
    // The formats a session writes at once, as Session.output takes them.
    enum_<rows::Format>("Format")
        .value("Tsv", rows::Format::Tsv)
        .value("Csv", rows::Format::Csv)
        .value("Json", rows::Format::Json);
    function("scaleNames", &scaleNames);
    function("scaleFits", &scaleFits);
    function("loadPkFile", &loadPkFile);
    function("checkOptions", &checkOptions);
    function("makeSession", &makeSession, allow_raw_pointers());
    function("firstRecordStart", &firstRecordStart);
    function("splittable", &splittable);
    constant("splitHeadSize", input::InputReader::kHeadSize);
    class_<Session>("Session")
        .function("room", &room)
        .function("commit", &Session::commit)
        .function("end", &Session::end)
        .function("fail", &Session::fail)
        .function("stop", &Session::stop)
        .function("finished", &Session::finished)
        .function("faulted", &Session::faulted)
        .function("records", &records)
        .function("bytesRead", &bytesRead)
        .function("columns", &columns)
        .function("output", &output)
        .function("clearOutput", &Session::clearOutput)
        .function("takeMessages", &takeMessages)
        .function("longRecordCounts", &longRecordCounts)
        .function("addLongRecordCounts", &addLongRecordCounts)
        .function("longRecordNote", &Session::longRecordNote)
        .function("curve", &Session::curve)
        .function("firstModelled", &Session::firstModelled)
        .function("gel", &Session::gel)
        .function("gelDrawn", &gelDrawn)
        .function("gelRecords", &gelRecords)
        .function("gelRoom", &gelRoom)
        .function("addGelRecords", &Session::addGelRecords);
}

} // namespace velmora::web
