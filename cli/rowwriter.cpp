// SPDX-License-Identifier: Apache-2.0
#include "cli/rowwriter.h"

#include "analysis/isoelectric.h"
#include "cli/numberformat.h"
#include "cli/textescape.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmora::cli {
namespace {

std::string g6(double x)
{
    char buffer[kNumberBufferSize];
    return std::string(buffer, formatG6(x, buffer));
}

// The ten-step search can only end on 2048 values, 6.5 j / 1024 and 6.5 + 7.5 j / 1024 for odd
// j, all exact in binary, so their texts are made once. Anything else is formatted as it comes.
class TenStepTexts
{
public:
    TenStepTexts()
    {
        for (int j = 1; j < 1024; j += 2) {
            set(j, 6.5 * j / 1024.0);
            set(1024 + j, 6.5 + 7.5 * j / 1024.0);
        }
    }

    std::string_view find(double x) const
    {
        const double j = x < 6.5 ? x * (1024.0 / 6.5) : 1024.0 + (x - 6.5) * (1024.0 / 7.5);
        if (!(j >= 0.0 && j < 2048.0))
            return {};
        const Entry &entry = entries_[static_cast<int>(j + 0.5)];
        return entry.value == x ? std::string_view(entry.text, entry.length) : std::string_view();
    }

private:
    struct Entry {
        double value = -1.0;
        char text[kNumberBufferSize] = {};
        std::uint8_t length = 0;
    };

    void set(int index, double value)
    {
        Entry &entry = entries_[index];
        entry.value = value;
        entry.length = static_cast<std::uint8_t>(formatG6(value, entry.text) - entry.text);
    }

    Entry entries_[2048];
};

const TenStepTexts &tenStepTexts()
{
    static const TenStepTexts texts;
    return texts;
}

} // namespace

RowWriter::RowWriter(OutputOptions options) : options_(std::move(options))
{
    columns_.emplace_back("id");
    if (options_.curve) {
        columns_.emplace_back("pH");
        for (const PkSet *set : options_.sets)
            columns_.push_back("charge_" + std::string(set->name));
        points_ = curvePoints();
    } else {
        columns_.emplace_back("residues");
        columns_.emplace_back("skipped");
        columns_.emplace_back("mass");
        for (const PkSet *set : options_.sets)
            columns_.push_back("pI_" + std::string(set->name));
        for (const double pH : options_.chargeAt)
            for (const PkSet *set : options_.sets)
                columns_.push_back("charge_pH" + g6(pH) + "_" + std::string(set->name));
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::string key = i == 0 ? "{" : ",";
        appendJsonString(key, columns_[i]);
        key += ':';
        jsonKeys_.push_back(std::move(key));
    }
}

std::vector<double> RowWriter::curvePoints() const
{
    std::vector<double> points;
    // Multiples of the step rather than a running sum, so 14 is reached when the step divides
    // it and no error piles up.
    const auto steps = static_cast<long>(std::floor(14.0 / options_.step + 1e-9));
    for (long i = 0; i <= steps; ++i)
        points.push_back(std::min(14.0, static_cast<double>(i) * options_.step));
    return points;
}

void RowWriter::writeHeader(std::string &out) const
{
    if (!options_.header || options_.format == Format::Json)
        return;
    const char separator = options_.format == Format::Csv ? ',' : '\t';
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0)
            out += separator;
        out += columns_[i];
    }
    out += '\n';
}

void RowWriter::field(std::string &out, std::size_t column, std::string_view text,
                      bool quoted) const
{
    switch (options_.format) {
    case Format::Tsv:
        if (column > 0)
            out += '\t';
        out.append(text);
        break;
    case Format::Csv:
        if (column > 0)
            out += ',';
        if (quoted)
            appendCsvField(out, text);
        else
            out.append(text);
        break;
    case Format::Json:
        out += jsonKeys_[column];
        if (quoted)
            appendJsonString(out, text);
        else
            out.append(text);
        break;
    }
}

void RowWriter::number(std::string &out, std::size_t column, double value, bool fixed4) const
{
    char buffer[kNumberBufferSize];
    char *end = fixed4 ? formatFixed4(value, buffer) : formatG6(value, buffer);
    field(out, column, std::string_view(buffer, static_cast<std::size_t>(end - buffer)), false);
}

void RowWriter::missing(std::string &out, std::size_t column) const
{
    field(out, column, options_.format == Format::Json ? "null" : "NA", false);
}

void RowWriter::endRow(std::string &out) const
{
    if (options_.format == Format::Json)
        out += '}';
    out += '\n';
}

double RowWriter::isoelectricPoint(const Composition &composition, const PkSet &set) const
{
    return options_.exact ? exactIsoelectricPoint(composition, set, 1e-7)
                          : findVederozazazIzuvo(composition, set);
}

void RowWriter::writeBatch(const RecordBatch &batch, std::string &out) const
{
    const std::size_t n = batch.size();
    if (options_.curve) {
        for (std::size_t i = 0; i < n; ++i)
            if (batch[i].modelled())
                writeCurve(batch.id(batch[i]), batch[i].composition, out);
        return;
    }
    // Set by set over the whole batch: the search's tables of one set stay in cache, and the
    // ten-step searches of many records run side by side.
    thread_local std::vector<double> pIs;
    thread_local std::vector<Composition> compositions;
    thread_local std::vector<double> points;
    pIs.resize(n * options_.sets.size());
    compositions.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (batch[i].modelled())
            compositions.push_back(batch[i].composition);
    points.resize(compositions.size());
    for (std::size_t s = 0; s < options_.sets.size(); ++s) {
        const PkSet &set = *options_.sets[s];
        if (options_.exact) {
            for (std::size_t i = 0; i < compositions.size(); ++i)
                points[i] = isoelectricPoint(compositions[i], set);
        } else {
            findIsoelectricPoints(compositions.data(), compositions.size(), set, points.data());
        }
        for (std::size_t i = 0, k = 0; i < n; ++i)
            if (batch[i].modelled())
                pIs[s * n + i] = points[k++];
    }
    for (std::size_t i = 0; i < n; ++i)
        writeRow(batch.id(batch[i]), batch[i], pIs.data() + i, n, out);
}

void RowWriter::writeRow(std::string_view id, const RecordBatch::Entry &entry, const double *pIs,
                         std::size_t stride, std::string &out) const
{
    std::size_t column = 0;
    field(out, column++, id, true);
    char buffer[24];
    auto text = std::to_chars(buffer, buffer + sizeof buffer, entry.residues);
    field(out, column++, std::string_view(buffer, static_cast<std::size_t>(text.ptr - buffer)),
          false);
    text = std::to_chars(buffer, buffer + sizeof buffer, entry.skipped);
    field(out, column++, std::string_view(buffer, static_cast<std::size_t>(text.ptr - buffer)),
          false);
    if (!entry.modelled()) {
        while (column < columns_.size())
            missing(out, column++);
    } else {
        number(out, column++, entry.composition.mass, false);
        for (std::size_t s = 0; s < options_.sets.size(); ++s) {
            const std::string_view known =
                options_.exact ? std::string_view() : tenStepTexts().find(pIs[s * stride]);
            if (known.empty())
                number(out, column++, pIs[s * stride], options_.exact);
            else
                field(out, column++, known, false);
        }
        for (const double pH : options_.chargeAt)
            for (const PkSet *set : options_.sets)
                number(out, column++, netCharge(pH, entry.composition, *set), false);
    }
    endRow(out);
}

void RowWriter::writeCurve(std::string_view id, const Composition &composition,
                           std::string &out) const
{
    for (const double pH : points_) {
        std::size_t column = 0;
        field(out, column++, id, true);
        number(out, column++, pH, false);
        for (const PkSet *set : options_.sets)
            number(out, column++, netCharge(pH, composition, *set), false);
        endRow(out);
    }
}

} // namespace velmora::cli
