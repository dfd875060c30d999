// SPDX-License-Identifier: Apache-2.0
// The page's view of the engine: embind names for the Session and the scale table. Texts cross
// as JavaScript strings; rows leave as views of the session's memory, which the worker copies
// out at once.

#include "analysis/pkset.h"
#include "web/session.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>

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

std::string loadPkFile(const std::string &text, const std::string &file)
{
    return loadedScales().load(text, file);
}

// options: {input: "fasta" | "lines", proforma, exact, mono, sets: [names], name}.
Session *makeSession(val options)
{
    SessionOptions settings;
    settings.input = options["input"].as<std::string>() == "lines" ? cli::InputFormat::Lines
                                                                   : cli::InputFormat::Fasta;
    settings.proforma = options["proforma"].as<bool>();
    settings.exact = options["exact"].as<bool>();
    settings.mono = options["mono"].as<bool>();
    settings.name = options["name"].as<std::string>();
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
    return new Session(std::move(settings));
}

std::uintptr_t room(Session &session, std::size_t n)
{
    return reinterpret_cast<std::uintptr_t>(session.room(n));
}

val output(const Session &session, int format)
{
    const std::string_view rows = session.output(static_cast<cli::Format>(format));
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

double gelDrawn(const Session &session)
{
    return static_cast<double>(session.gelDrawn());
}

} // namespace

EMSCRIPTEN_BINDINGS(velmora)
{
    function("scaleNames", &scaleNames);
    function("loadPkFile", &loadPkFile);
    function("makeSession", &makeSession, allow_raw_pointers());
    class_<Session>("Session")
        .function("room", &room)
        .function("commit", &Session::commit)
        .function("end", &Session::end)
        .function("fail", &Session::fail)
        .function("finished", &Session::finished)
        .function("faulted", &Session::faulted)
        .function("records", &records)
        .function("bytesRead", &bytesRead)
        .function("columns", &columns)
        .function("output", &output)
        .function("clearOutput", &Session::clearOutput)
        .function("takeMessages", &takeMessages)
        .function("curve", &Session::curve)
        .function("firstModelled", &Session::firstModelled)
        .function("gel", &Session::gel)
        .function("gelDrawn", &gelDrawn);
}

} // namespace velmora::web
