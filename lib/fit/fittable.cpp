// SPDX-License-Identifier: Apache-2.0
#include "fit/fittable.h"

#include "analysis/proforma.h"
#include "analysis/quotedtext.h"
#include "text/textescape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmora::fit {
namespace {

// Reads a table of measured pIs from raw bytes into usable rows and skipped rows, each with its
// line number. readMeasurements decodes the bytes, picks the delimiter from the first line that is
// not blank, then lets readHeader and readRows draw records from one RecordReader, so the header
// must be read first. Functions that return a string return the reason for a failure, and an empty
// string means success. A fault in one row only skips that row, while a fault in the header or an
// unclosed quote ends the reading. Once the model is known, skipUnusable moves out the rows it
// cannot take, and fittedBasis sums up the lengths of the rest.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    // Changes ASCII letters only and ignores the locale; the bytes of other characters pass
    // through as they are.
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Spreadsheets save "Unicode text" as UTF-16 with a byte-order mark; the rest is bytes.
std::string decode(std::string_view bytes)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A UTF-8 mark has to go, or it would stick to the first header name and that name would match
    // nothing.
    if (bytes.size() >= 3 && at(0) == 0xef && at(1) == 0xbb && at(2) == 0xbf)
        return std::string(bytes.substr(3));
    const bool little = bytes.size() >= 2 && at(0) == 0xff && at(1) == 0xfe;
    const bool big = bytes.size() >= 2 && at(0) == 0xfe && at(1) == 0xff;
    if (!little && !big)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() / 2);
    // Starts after the mark and takes two bytes at a time; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = little ? at(i) | at(i + 1) << 8 : at(i) << 8 | at(i + 1);
        // A high surrogate joins with the low one after it: 0xd83d and 0xde00 give 0x10000 + (0x3d
        // << 10) + 0x200 = 0x1f600. The extra step of 2 passes over the second half.
        if (u >= 0xd800 && u < 0xdc00 && i + 3 < bytes.size()) {
            const std::uint32_t v =
                little ? at(i + 2) | at(i + 3) << 8 : at(i + 2) << 8 | at(i + 3);
            if (v >= 0xdc00 && v < 0xe000) {
                u = 0x10000 + ((u - 0xd800) << 10) + (v - 0xdc00);
                i += 2;
            }
        }
        // What is still in the surrogate range here had no partner. It becomes the replacement
        // character, since UTF-8 has no form for a lone surrogate.
        if (u >= 0xd800 && u < 0xe000)
            u = 0xfffd;
        text::appendUtf8(out, u);
    }
    return out;
}

struct Record {
    // The line on which the record starts, counted from 1; a quoted field may carry the record
    // over further lines.
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// Splits text into records of fields: a field that starts with a quote runs to the closing
// quote ("" inside stands for one), line ends included. Lines end in \n, \r\n or a lone \r.
class RecordReader
{
public:
    RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    // False at the end of the text; error is set when a quote is never closed.
    bool next(Record &record, std::string &error)
    {
        if (pos_ >= text_.size())
            return false;
        // Taken before any character is read, because line_ moves on while the record is read.
        record.line = line_;
        // A record has at least one field, so back() is valid from the start and an empty line
        // yields a single empty field, which blank() recognises.
        record.fields.assign(1, std::string());
        bool quoted = false;
        bool startOfField = true;
        std::size_t quoteLine = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote is one literal quote and the field goes on; a single one
                    // closes it. Thus "a""b" in quotes reads as a"b.
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        record.fields.back() += '"';
                        ++pos_;
                    } else {
                        quoted = false;
                    }
                } else {
                    // Line ends inside quotes are kept in the field but still counted. For \r\n
                    // the count waits for the \n, so the pair is one line.
                    if (c == '\n' || (c == '\r' && !(pos_ < text_.size() && text_[pos_] == '\n')))
                        ++line_;
                    record.fields.back() += c;
                }
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
                    ++pos_;
                ++line_;
                return true;
            }
            if (c == delimiter_) {
                record.fields.emplace_back();
                startOfField = true;
                continue;
            }
            // A quote opens a quoted field after nothing but white space, which is then dropped.
            // The test for an empty field also stops a second opening: after "ab" has closed,
            // startOfField is still true, and a later quote in that field is taken literally.
            if (c == '"' && startOfField && trim(record.fields.back()).empty()) {
                record.fields.back().clear();
                quoted = true;
                quoteLine = line_;
                continue;
            }
            if (!isSpace(c))
                startOfField = false;
            record.fields.back() += c;
        }
        // The text ended inside quotes. The message names the line of the opening quote, as the
        // end of the text would say little about where to look.
        if (quoted) {
            error = "line " + std::to_string(quoteLine) + ": a quoted field is never closed";
            return false;
        }
        // The last record has no line end of its own. A text that does end in one stops at the
        // check at the top of next, so no empty record follows.
        ++line_;
        return true;
    }

private:
    // A view, not a copy: the text must outlive the reader.
    std::string_view text_;
    char delimiter_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

bool blank(const Record &record)
{
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string &f) { return trim(f).empty(); });
}

std::string firstLine(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        // A \r\n pair yields an empty piece between its two characters, which is passed over like
        // any blank line.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!trim(line).empty())
            return std::string(line);
        start = end + 1;
    }
    return {};
}

// The column of a header: by the user's name or 1-based number, else by the usual names.
// Returns the index, or -1 with error set.
int findColumn(const std::vector<std::string> &header, const std::string &wanted,
               std::initializer_list<std::string_view> usual, const char *what,
               const std::string &option, std::string &error)
{
    std::vector<int> matches;
    if (!wanted.empty()) {
        // A name made up of digits is taken as a column number, never as a header name. So "2" is
        // the second column, even if some column is headed 2.
        if (std::all_of(wanted.begin(), wanted.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), n);
            // "0", a number past the last column and one too large for size_t all fail here and
            // get the same message.
            if (ec == std::errc() && end == wanted.data() + wanted.size() && n >= 1 &&
                n <= header.size())
                return static_cast<int>(n - 1);
            error = (option.empty() ? std::string(what) + " column" : option) + " " + wanted +
                    ": the header has " + std::to_string(header.size()) + " columns";
            return -1;
        }
        // Names match whatever their ASCII case and surrounding white space. All matches are
        // collected, so that a repeated name is noticed and not settled by taking the first.
        for (std::size_t i = 0; i < header.size(); ++i)
            if (lower(trim(header[i])) == lower(trim(wanted)))
                matches.push_back(static_cast<int>(i));
        if (matches.empty()) {
            error = std::string("no column named ") + quotedText(wanted) + " in the header";
            return -1;
        }
    } else {
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::string name = lower(trim(header[i]));
            // The usual names are given in lower case, as the header's name has just been lowered.
            if (std::find(usual.begin(), usual.end(), name) != usual.end())
                matches.push_back(static_cast<int>(i));
        }
        if (matches.empty()) {
            std::string names;
            for (const std::string_view n : usual)
                names += (names.empty() ? "" : ", ") + std::string(n);
            error = std::string("no ") + what + " column in the header (looked for " + names + ")" +
                    (option.empty() ? "" : "; name it with " + option);
            return -1;
        }
    }
    // Applies to the user's name and the usual names alike: a header with both "pI" and "Measured"
    // is refused until one is chosen. With three or more matches the message names the first two.
    if (matches.size() > 1) {
        // Where the names are alike only the number tells the columns apart.
        error = std::string("columns ") + std::to_string(matches[0] + 1) + " (" +
                quotedText(trim(header[matches[0]])) + ") and " + std::to_string(matches[1] + 1) +
                " (" + quotedText(trim(header[matches[1]])) + ") could both be the " + what +
                " column; choose one by its number: " + (option.empty() ? "" : option + " ") +
                std::to_string(matches[0] + 1) + " or " + (option.empty() ? "" : option + " ") +
                std::to_string(matches[1] + 1);
        return -1;
    }
    return matches[0];
}

// Returns an empty string, or why the field is no pI.
std::string parsePi(std::string_view field, char delimiter, double &value)
{
    const std::string_view text = trim(field);
    if (text.empty())
        return "no measured pI";
    std::string number(text);
    // from_chars takes no leading plus sign. A lone "+" leaves an empty number, which is refused
    // below.
    if (number.front() == '+')
        number.erase(0, 1);
    // Where the comma does not separate fields it may be the decimal sign.
    if (delimiter != ',' && number.find('.') == std::string::npos &&
        std::count(number.begin(), number.end(), ',') == 1)
        std::replace(number.begin(), number.end(), ',', '.');
    // from_chars ignores the locale and may stop early, so the end is compared too: "6.5x" is
    // refused, not read as 6.5. The message quotes the field as it was written, before the plus or
    // comma was changed.
    const char *begin = number.data();
    const char *end = begin + number.size();
    const auto result = std::from_chars(begin, end, value);
    if (number.empty() || result.ec != std::errc() || result.ptr != end)
        return "the measured pI " + quotedText(text) + " is not a number";
    // from_chars also accepts "inf" and "nan"; this check turns them away along with values
    // outside the range.
    return checkMeasuredPi(value, text);
}

// Returns an empty string, or why the field is no plain one-letter sequence.
std::string checkSequence(std::string_view field, Peptide &peptide)
{
    const std::string_view text = trim(field);
    if (text.empty())
        return "empty sequence";
    std::size_t residues = 0;
    // The text's size stands for "no bad character yet". The loop runs to the end even after
    // finding one, because the residue count decides which message applies: "123" has no residue
    // at all, while "AC1" has a bad character at position 3.
    std::size_t firstBad = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (letterIndex(text[i]) >= 0)
            ++residues;
        else if (firstBad == text.size())
            firstBad = i;
    }
    if (residues == 0)
        return "no residue in the sequence " + quotedText(text);
    if (firstBad < text.size()) {
        const char c = text[firstBad];
        // 32 is the distance between the cases in ASCII, so "k" is tested as "K". The hint is
        // given only if the upper-case letter is a residue.
        const bool lowerCase = c >= 'a' && c <= 'z' && letterIndex(static_cast<char>(c - 32)) >= 0;
        std::string letters(kLetters);
        std::sort(letters.begin(), letters.end());
        return "the sequence " + quotedText(text) + " holds " +
               quotedText(text.substr(firstBad, characterBytes(text, firstBad))) + " at position " +
               std::to_string(firstBad + 1) + ", which is none of the residue letters " + letters +
               (c == '[' || c == '(' || c == '{' || c == '<' || c == '-'
                    ? " (modifications need ProForma reading)"
                : lowerCase ? " (upper case, or ProForma reading)"
                            : "");
    }
    // Dereferenced without a test: the text is not empty and each of its characters is a residue
    // letter by now.
    peptide = *peptideFromSequence(text);
    return {};
}

// The same for a ProForma peptide.
std::string checkProForma(std::string_view field, ProFormaReader &reader, Peptide &peptide)
{
    const std::string_view text = trim(field);
    if (text.empty())
        return "empty sequence";
    ProFormaPeptide read;
    ProFormaError error;
    std::vector<ChargeChange> changes;
    // The reader is shared between rows but changes lives only in this call, so the log must be
    // detached again before any return, also when the reading failed.
    reader.logChanges(&changes);
    const bool good = reader.read(text, read, error);
    reader.logChanges(nullptr);
    if (!good)
        return "the ProForma peptide " + quotedText(text) + ": " + error.message +
               " (at position " + std::to_string(characterPosition(text, error.offset)) + ")";
    if (read.residues == 0)
        return "no residue in the sequence " + quotedText(text);
    // The peptide was read correctly, but without both an acidic and a basic group it has no pI to
    // compare with the measured one.
    if (!hasIsoelectricPoint(read.composition))
        return "the ProForma peptide " + quotedText(text) +
               " has no isoelectric point: its modifications leave no acidic or no basic group";
    peptide = peptideFromModified(read.composition, text, changes);
    return {};
}

} // namespace

std::string readSequenceField(std::string_view field, const TableOptions &options,
                              ProFormaReader &reader, MeasuredRow &row)
{
    // The peptide is written only on success, and so is the sequence below. The line and the
    // measured value are left to the caller.
    std::string reason = options.proforma ? checkProForma(field, reader, row.peptide)
                                          : checkSequence(field, row.peptide);
    if (reason.empty())
        row.sequence = trim(field);
    return reason;
}

std::string checkMeasuredPi(double value, std::string_view text)
{
    // Must come first: NaN is neither below 0 nor above 14 and would pass the range check. Both
    // ends of the range are allowed.
    if (!std::isfinite(value))
        return "the measured pI " + quotedText(text) + " is not a number";
    if (value < 0.0 || value > 14.0)
        return "the measured pI " + quotedText(text) + " is outside 0 to 14";
    return {};
}

TableFormat formatFromName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a directory: "run.csv/table" has no extension and
    // stays Auto.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return TableFormat::Auto;
    const std::string ext = lower(name.substr(dot + 1));
    if (ext == "csv")
        return TableFormat::Csv;
    if (ext == "tsv" || ext == "tab")
        return TableFormat::Tsv;
    return TableFormat::Auto;
}

namespace {

// The field delimiter of a table whose first line is header.
char delimiterOf(const std::string &header, TableFormat format)
{
    // With Auto a single tab in the header decides for tabs, even if there are commas too, since a
    // header name may well hold a comma.
    if (format == TableFormat::Auto)
        format = header.find('\t') != std::string::npos ? TableFormat::Tsv : TableFormat::Csv;
    if (format != TableFormat::Csv)
        return '\t';
    // Spreadsheets where the comma is the decimal sign separate "CSV" fields with semicolons,
    // and some programs write tabs into .csv files.
    if (header.find(',') == std::string::npos) {
        if (header.find(';') != std::string::npos)
            return ';';
        if (header.find('\t') != std::string::npos)
            return '\t';
    }
    return ',';
}

struct Columns {
    int sequence = -1;
    int pi = -1;
    // Used for the message about short rows only; a row need not have this many fields.
    std::size_t count = 0; // of the header
};

// The header row's columns into columns and the table's names of them. Returns an empty
// string, or why the table cannot be read.
std::string readHeader(RecordReader &reader, const TableOptions &options, Columns &columns,
                       MeasurementTable &table)
{
    Record record;
    std::string error;
    // Blank records before the header are passed over. When the records run out, an empty error
    // means that the text simply ended, and otherwise it tells of an unclosed quote.
    do {
        if (!reader.next(record, error))
            return error.empty() ? "no header row: the file is empty" : error;
    } while (blank(record));
    const std::vector<std::string> &names = record.fields;
    columns.count = names.size();
    columns.sequence = findColumn(names, options.sequenceColumn, {"sequence", "peptide", "seq"},
                                  "sequence", options.sequenceColumnOption, error);
    if (columns.sequence < 0)
        return "line " + std::to_string(record.line) + ": " + error;
    columns.pi = findColumn(names, options.piColumn, {"pi", "measured", "experimental"}, "pI",
                            options.piColumnOption, error);
    if (columns.pi < 0)
        return "line " + std::to_string(record.line) + ": " + error;
    // Can happen when the user names or numbers one column for both; sequences would then be
    // parsed as pIs.
    if (columns.pi == columns.sequence)
        return "line " + std::to_string(record.line) +
               ": the sequence and the pI column are the same column";
    table.sequenceColumn = trim(names[static_cast<std::size_t>(columns.sequence)]);
    table.piColumn = trim(names[static_cast<std::size_t>(columns.pi)]);
    return {};
}

// The rows after the header: usable ones into table.rows, the others into table.skipped.
// Returns the reader's fault, or an empty string.
std::string readRows(RecordReader &reader, const TableOptions &options, char delimiter,
                     const Columns &columns, MeasurementTable &table)
{
    // A row has to reach the further of the two columns, no more. With the sequence in column 0
    // and the pI in column 2 it needs 3 fields, even if the header has 5.
    const std::size_t needed = static_cast<std::size_t>(std::max(columns.sequence, columns.pi)) + 1;
    // One reader serves all rows, with the fixed modifications of the options.
    ProFormaReader proforma(options.fixed);
    Record record;
    std::string error;
    while (reader.next(record, error)) {
        if (blank(record))
            continue;
        if (record.fields.size() < needed) {
            table.skipped.push_back(
                {record.line, "the row has " + std::to_string(record.fields.size()) +
                                  (record.fields.size() == 1 ? " field" : " fields") +
                                  ", the header " + std::to_string(columns.count)});
            continue;
        }
        MeasuredRow row;
        row.line = record.line;
        std::string reason = readSequenceField(
            record.fields[static_cast<std::size_t>(columns.sequence)], options, proforma, row);
        // The pI is looked at only if the sequence is good, so a row with both faults is listed
        // once, with the sequence's reason.
        if (reason.empty())
            reason = parsePi(record.fields[static_cast<std::size_t>(columns.pi)], delimiter,
                             row.measured);
        if (!reason.empty()) {
            table.skipped.push_back({record.line, reason});
            continue;
        }
        table.rows.push_back(std::move(row));
    }
    // Empty at the normal end. After an unclosed quote the rows read before it are already in the
    // table, so the caller must look at the result before using them.
    return error;
}

} // namespace

std::string readMeasurements(std::string_view bytes, const TableOptions &options,
                             MeasurementTable &table)
{
    const std::string text = decode(bytes);
    // Searched after decoding, because plain letters in UTF-16 have a zero byte each. The offset
    // therefore counts in the decoded text.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        return "binary data (a zero byte at offset " + std::to_string(zero) + "), not a text table";
    const std::string header = firstLine(text);
    if (header.empty())
        return "no header row: the file is empty";
    const char delimiter = delimiterOf(header, options.format);
    RecordReader reader(text, delimiter);
    Columns columns;
    const std::string error = readHeader(reader, options, columns, table);
    if (!error.empty())
        return error;
    // The reader stands just after the header now. The delimiter goes along because parsePi needs
    // it to tell whether a comma can be a decimal sign.
    return readRows(reader, options, delimiter, columns, table);
}

std::string modelProblem(const MeasuredRow &row, Model model)
{
    // Only the electrostatic model asks for modifications placed on residues; the other models
    // take the row as it is.
    if (model == Model::Electrostatic && !row.peptide.placed)
        return "its modifications could not be placed on its residues";
    return {};
}

void skipUnusable(MeasurementTable &table, Model model)
{
    std::vector<MeasuredRow> usable;
    bool moved = false;
    for (MeasuredRow &row : table.rows) {
        std::string problem = modelProblem(row, model);
        if (problem.empty()) {
            // Usable rows are moved, not copied, and keep their order.
            usable.push_back(std::move(row));
        } else {
            table.skipped.push_back({row.line, std::move(problem)});
            moved = true;
        }
    }
    table.rows = std::move(usable);
    // Rows refused here were added behind those skipped while reading, so the list is put back in
    // line order. Without a new entry it is left as it was.
    if (moved)
        std::stable_sort(table.skipped.begin(), table.skipped.end(),
                         [](const SkippedRow &a, const SkippedRow &b) { return a.line < b.line; });
}

FitBasis fittedBasis(const std::vector<MeasuredRow> &rows)
{
    if (rows.empty())
        return {};
    std::vector<int> lengths;
    lengths.reserve(rows.size());
    for (const MeasuredRow &row : rows)
        lengths.push_back(row.peptide.residues);
    // For an even number of rows this is the lower of the two middle ones, so the median is a
    // length that occurs: of 7, 9, 12 and 20 it is 9. nth_element reorders this list of lengths,
    // not the rows.
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>((lengths.size() - 1) / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const int median = *middle;
    return FitBasis::ofLengths(*std::max_element(lengths.begin(), lengths.end()), median);
}

} // namespace velmora::fit
