// SPDX-License-Identifier: Apache-2.0
#include "rows/rowformatter.h"

#include "analysis/isoelectric.h"
#include "text/numberformat.h"
#include "text/textescape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmora::rows {
namespace {

// Turns computed figures into rows of TSV, CSV or JSON text. The constructor settles what is the
// same for every row: the columns, the text that leads each field and a bound on a row's length
// without its id. For each row the writers ask the RowBuffer once for that much room, step a bare
// pointer through the fields and commit the end. Many copies move a fixed size and advance by
// less, so the next field overwrites the surplus. An id that needs escaping leaves this path
// through the buffer itself, which may move the storage, so the pointer is taken anew.
std::string g6(double x)
{
    char buffer[text::kNumberBufferSize];
    return std::string(buffer, text::formatG6(x, buffer));
}

// The ten-step search ends on one of 1024 leaves, so their texts are made once and looked up
// by the leaf. Each entry is padded so that a fixed-size copy moves it.
class LeafTexts
{
public:
    // 15 bytes of text and one of length. A write stores all 15 text bytes however short the
    // number is, so the destination needs that much room.
    static constexpr std::size_t kEntry = 16;

    LeafTexts()
    {
        for (unsigned leaf = 1024; leaf < 2048; ++leaf) {
            Entry &entry = entries_[leaf - 1024];
            entry.length = static_cast<std::uint8_t>(
                text::formatG6(isoelectricLeafPh(leaf), entry.text) - entry.text);
        }
    }

    char *write(unsigned leaf, char *p) const
    {
        // leaf must be 1024 to 2047: leaf 1500 reads entry 476. Leaf 0, the mark for no leaf,
        // would wrap far outside the table, so writeRows tests for it first.
        const Entry &entry = entries_[leaf - 1024];
        std::memcpy(p, entry.text, kEntry - 1);
        return p + entry.length;
    }

private:
    struct Entry {
        char text[kEntry - 1] = {};
        std::uint8_t length = 0;
    };
    Entry entries_[1024];
};

const LeafTexts &leafTexts()
{
    // Built on the first call and shared by all formatters; the language makes this initialisation
    // happen once even when threads arrive together.
    static const LeafTexts texts;
    return texts;
}

// Copies the id to p when it is plain throughout, else says it needs its format's care. Ids of
// a batch may be read past their end, so 16 bytes are looked at and moved at a time; p has
// room for as many.
inline bool copyPlainId(char *p, std::string_view id)
{
    const char *text = id.data();
    const std::size_t n = id.size();
#ifdef __SSE2__
    static_assert(RecordBatch::kIdSlack >= 16, "ids are read 16 bytes at a time");
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        // Signed bytes: those from 0x80 up are negative, so below ' ' too.
        const __m128i control = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                             _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f)));
        // One test serves all three formats, so an id with a comma takes the slower path in TSV
        // and JSON too.
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
        auto bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, marks)));
        // In the last block the bytes past the id must not count. With n = 20 the second block has
        // 4 bytes of its own, so the mask is 0xF and the other 12 bits are dropped.
        if (n - i < 16)
            bad &= (1u << (n - i)) - 1;
        // Blocks before this one are already stored at p, so after false the caller must treat
        // what lies there as rubbish.
        if (bad != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), v);
    }
    return true;
#else
    for (std::size_t i = 0; i < n; ++i) {
        // Printable ASCII that no format escapes or quotes.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == ',')
            return false;
        p[i] = static_cast<char>(c);
    }
    return true;
#endif
}

// Counts as text: below 100, the common case for peptides, by a table of digit pairs.
inline char *writeCount(char *p, std::int64_t n)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                     "25262728293031323334353637383940414243444546474849"
                                     "50515253545556575859606162636465666768697071727374"
                                     "75767778798081828384858687888990919293949596979899";
    // Single digits go first because the pair table would give them a leading zero.
    if (n >= 0 && n < 10) {
        *p = static_cast<char>('0' + n);
        return p + 1;
    }
    if (n >= 10 && n < 100) {
        // 42 is copied from offset 84. The pair must stay in step with its index throughout the
        // table.
        std::memcpy(p, kPairs + 2 * n, 2);
        return p + 2;
    }
    // Takes negative counts as well; 64 bits need at most 20 characters, so 24 cannot run short.
    return std::to_chars(p, p + 24, n).ptr;
}

char *writeMissing(char *p, std::string_view missing)
{
    std::memcpy(p, missing.data(), missing.size());
    return p + missing.size();
}

} // namespace

// The constructor indexes this by the integer value of the format, so a format added or moved in
// the enum must be added or moved here as well.
const FormatInfo kFormats[3] = {
    {"tsv", '\t', true, "NA", text::appendTsvField},
    {"csv", ',', true, "NA", text::appendCsvField},
    {"json", 0, false, "null", text::appendJsonString},
};

std::string chargeColumnPh(double pH)
{
    return g6(pH);
}

// writeRows does not look at the fields but counts positions, so a column added or moved here
// needs the same change there.
std::vector<Column> columnsFor(const OutputOptions &options)
{
    std::vector<Column> columns;
    columns.push_back({"id", Field::Id});
    if (options.curve) {
        columns.push_back({"pH", Field::Ph});
        for (std::size_t s = 0; s < options.sets.size(); ++s)
            columns.push_back(
                {"charge_" + std::string(options.sets[s]->name), Field::CurveCharge, s});
        return columns;
    }
    columns.push_back({"residues", Field::Residues});
    columns.push_back({"skipped", Field::Skipped});
    columns.push_back({"mass", Field::Mass});
    if (options.mono)
        columns.push_back({"mono_mass", Field::MonoMass});
    for (std::size_t s = 0; s < options.sets.size(); ++s)
        columns.push_back({"pI_" + std::string(options.sets[s]->name), Field::IsoelectricPoint, s});
    // pH outside, set inside, to match the layout of BatchValues::charge: with two sets, the
    // second pH under the first set is charge column 1 * 2 + 0 = 2.
    for (std::size_t p = 0; p < options.chargeAt.size(); ++p)
        for (std::size_t s = 0; s < options.sets.size(); ++s)
            columns.push_back({"charge_pH" + chargeColumnPh(options.chargeAt[p]) + "_" +
                                   std::string(options.sets[s]->name),
                               Field::Charge, s, p});
    return columns;
}

RowFormatter::RowFormatter(const OutputOptions &options)
    : options_(options), format_(kFormats[static_cast<int>(options.format)]),
      columns_(columnsFor(options))
{
    const bool json = options_.format == Format::Json;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::string lead;
        if (json) {
            // The opening brace belongs to the first key, so no field has to know whether it
            // starts the row.
            lead = i == 0 ? "{" : ",";
            text::appendJsonString(lead, columns_[i].name);
            lead += ':';
        } else if (i > 0) {
            lead = format_.separator;
        }
        Lead entry;
        // A lead over 32 bytes is cut off here, which does no harm as writeLead then copies from
        // whole.
        std::memcpy(entry.text, lead.data(), std::min(lead.size(), kShortLead));
        entry.whole = std::move(lead);
        // A one-byte separator still counts as 32, since writeLead stores the full padded text
        // whatever its length.
        rowBound_ += std::max(entry.whole.size(), kShortLead) + text::kNumberBufferSize;
        lead_.push_back(std::move(entry));
    }
    const std::string_view rowEnd = json ? "}\n" : "\n";
    std::memcpy(rowEnd_, rowEnd.data(), rowEnd.size());
    rowEndSize_ = rowEnd.size();
    rowBound_ += sizeof rowEnd_;
    // Builds the shared table now rather than in the middle of the first row.
    leafTexts();
}

void RowFormatter::writeHeader(std::string &out) const
{
    if (!options_.header || !format_.headerRow)
        return;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0)
            out += format_.separator;
        out += columns_[i].name;
    }
    out += '\n';
}

inline char *RowFormatter::writeLead(char *p, std::size_t column) const
{
    const Lead &lead = lead_[column];
    if (lead.whole.size() <= kShortLead)
        std::memcpy(p, lead.text, kShortLead);
    else
        std::memcpy(p, lead.whole.data(), lead.whole.size());
    return p + lead.whole.size();
}

// Returns where the row goes on, possibly in new storage: the caller must drop its old p. rest is
// the room wanted after the id.
char *RowFormatter::writeId(char *p, std::string_view id, RowBuffer &out, std::size_t rest) const
{
    const bool quoted = options_.format == Format::Json;
    if (copyPlainId(p + (quoted ? 1 : 0), id)) {
        if (!quoted)
            return p + id.size();
        p[0] = '"';
        p[1 + id.size()] = '"';
        return p + id.size() + 2;
    }
    // Committing p keeps the row so far and discards any partial fast copy, and append then writes
    // the escaped id over it. p still stands before the opening quote, which appendText supplies
    // for JSON. The escaped text may be longer than the room first asked for, hence the fresh
    // request.
    std::string text;
    format_.appendText(text, id);
    out.commit(p);
    out.append(text);
    return out.room(rest);
}

void RowFormatter::writeRows(const RecordBatch &batch, const BatchValues &values,
                             RowBuffer &out) const
{
    // The columns in columnsFor's order, each kind in a loop of its own rather than a switch
    // per field: peptides make a row per twenty-odd bytes of input.
    const std::size_t n = batch.size();
    const std::size_t sets = options_.sets.size();
    // id, residues, skipped and mass come first, then mono_mass if asked for. This counting holds
    // for the table's columns, not for those of a curve run.
    const std::size_t firstPoint = options_.mono ? 5 : 4;
    const std::size_t firstCharge = firstPoint + sets;
    const std::size_t chargeColumns = columns_.size() - firstCharge;
    const std::string_view missing = format_.missing;
    const LeafTexts &texts = leafTexts();
    for (std::size_t i = 0; i < n; ++i) {
        const RecordFigures &figures = batch[i].figures;
        const std::string_view id = batch.id(i);
        const bool modelled = figures.modelled();
        // The 2 is for the quotes JSON puts round the id.
        char *p = out.room(rowBound_ + id.size() + 2);
        p = writeLead(p, 0);
        p = writeId(p, id, out, rowBound_);
        p = writeLead(p, 1);
        // The counts depend on failed, the mass on modelled, so a record that was read but cannot
        // be modelled still shows its counts.
        p = figures.failed ? writeMissing(p, missing) : writeCount(p, figures.residues);
        p = writeLead(p, 2);
        p = figures.failed ? writeMissing(p, missing) : writeCount(p, figures.skipped);
        p = writeLead(p, 3);
        p = modelled ? text::formatG6(figures.mass(), p) : writeMissing(p, missing);
        if (options_.mono) {
            p = writeLead(p, 4);
            p = modelled ? text::formatFixed5(figures.monoisotopicMass, p)
                         : writeMissing(p, missing);
        }
        for (std::size_t s = 0; s < sets; ++s) {
            p = writeLead(p, firstPoint + s);
            const std::size_t at = s * n + i;
            // NaN has to be tested before the leaf, because a record without a point has leaf 0
            // too. Leaf 0 beside a real number comes from a scale with couplings, whose point is
            // not on a leaf and is formatted in full.
            if (!modelled || std::isnan(values.pI[at]))
                p = writeMissing(p, missing);
            else if (options_.exact)
                p = text::formatFixed(values.pI[at], options_.decimals, p);
            else if (values.leaf[at] == 0)
                p = text::formatG6(values.pI[at], p);
            else
                p = texts.write(values.leaf[at], p);
        }
        // Charges are stored [(pH * sets + set) * n + record], the columns' own order.
        for (std::size_t k = 0; k < chargeColumns; ++k) {
            p = writeLead(p, firstCharge + k);
            // NaN: a scale with couplings and a record whose changes are not its chain's.
            const double charge = values.charge[k * n + i];
            p = modelled && !std::isnan(charge) ? text::formatG6(charge, p)
                                                : writeMissing(p, missing);
        }
        // Two bytes are always moved; for TSV and CSV the commit leaves the second one out.
        std::memcpy(p, rowEnd_, sizeof rowEnd_);
        out.commit(p + rowEndSize_);
    }
}

// computeCurve must have filled values.curve for this same record and these same points, as
// nothing here checks it.
void RowFormatter::writeCurve(const RecordBatch &batch, std::size_t record,
                              const std::vector<double> &points, const BatchValues &values,
                              RowBuffer &out) const
{
    const std::string_view id = batch.id(record);
    const std::size_t sets = options_.sets.size();
    for (std::size_t k = 0; k < points.size(); ++k) {
        char *p = out.room(rowBound_ + id.size() + 2);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const Column &column = columns_[c];
            p = writeLead(p, c);
            switch (column.field) {
            case Field::Id:
                p = writeId(p, id, out, rowBound_);
                break;
            case Field::Ph:
                p = text::formatG6(points[k], p);
                break;
            case Field::CurveCharge:
                // Sets lie side by side within a point: with three sets, point 2 under set 1 is at
                // 2 * 3 + 1 = 7.
                p = text::formatG6(values.curve[k * sets + column.set], p);
                break;
            default:
                p = writeMissing(p, format_.missing);
                break;
            }
        }
        std::memcpy(p, rowEnd_, sizeof rowEnd_);
        out.commit(p + rowEndSize_);
    }
}

} // namespace velmora::rows
