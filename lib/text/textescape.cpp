// SPDX-License-Identifier: Apache-2.0
#include "text/textescape.h"

namespace velmora::text {
namespace {

// Turns arbitrary bytes into text that JSON, XML, TSV, CSV or a one-line message can hold. The
// JSON and XML writers walk their input with utf8Length: a well-formed sequence is copied whole,
// and a byte that starts none is taken alone as Latin-1. The TSV, CSV and message writers go byte
// by byte and pass bytes from 0x80 up unchanged.
constexpr char kHex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only begin overlong forms of
    // ASCII, and from 0xf5 up the code point would pass U+10FFFF.
    std::size_t length = c < 0x80   ? 1
                         : c < 0xc2 ? 0
                         : c < 0xe0 ? 2
                         : c < 0xf0 ? 3
                         : c < 0xf5 ? 4
                                    : 0;
    // A sequence cut off by the end of s ends here, which keeps the reads of s[i + k] below in
    // range.
    if (length <= 1 || i + length > s.size())
        return length == 1 ? 1 : 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
            return 0;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    // The second byte settles what the lead byte cannot: e0 80..9f and f0 80..8f are overlong, ed
    // a0..bf are surrogates, and f4 90 and up lies beyond U+10FFFF.
    if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
        (c == 0xf4 && c1 >= 0x90))
        return 0;
    return length;
}

// U+FFFE and U+FFFF: valid UTF-8, but no characters of XML 1.0 (which also leaves out the C0
// controls and the surrogates; the scan above never lets a surrogate through as UTF-8).
bool isNotXmlChar(std::string_view s, std::size_t i, std::size_t length)
{
    return length == 3 && s[i] == '\xef' && s[i + 1] == '\xbf' &&
           (s[i + 2] == '\xbe' || s[i + 2] == '\xbf');
}

} // namespace

void appendUtf8(std::string &out, std::uint32_t cp)
{
    // The lead byte carries the top bits and each later byte six more. U+00E9 gives 0xc0 | 3 and
    // 0x80 | 0x29, the bytes c3 a9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

void appendJsonString(std::string &out, std::string_view s)
{
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = utf8Length(s, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f || length == 0) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out.append(s.data() + i, length);
            i += length;
            continue;
        }
        // Reached after an escape, which used up one byte; a copied sequence has already moved i
        // by its length.
        ++i;
    }
    out += '"';
}

void appendXmlText(std::string &out, std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = utf8Length(s, i);
        // The markup characters are ASCII, so they cannot turn up inside a longer sequence, which
        // the default branch steps over whole.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\xef\xbf\xbd"; // XML 1.0 cannot hold these at all
            } else if (length == 0) {
                appendUtf8(out, c); // a Latin-1 byte is its own code point
            } else {
                if (isNotXmlChar(s, i, length))
                    out += "\xef\xbf\xbd";
                else
                    out.append(s.data() + i, length);
                i += length;
                continue;
            }
        }
        ++i;
    }
}

void appendTsvField(std::string &out, std::string_view s)
{
    for (const char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // Without this, a field holding a backslash and a t would read back as a tab.
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
}

void appendCsvField(std::string &out, std::string_view s)
{
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(s);
        return;
    }
    out += '"';
    for (const char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string oneLine(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // A backslash passes unescaped, so the result is for reading and cannot be turned back
        // into the original bytes.
        if (u >= 0x20 && u != 0x7f) {
            out += c;
            continue;
        }
        out += '\\';
        if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
        } else {
            out += 'x';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string displayName(const std::string &path)
{
    return path == "-" ? "standard input" : path;
}

} // namespace velmora::text
