// SPDX-License-Identifier: Apache-2.0
#include "analysis/quotedtext.h"

#include <algorithm>

namespace velmora {
namespace {

// The length of the well-formed UTF-8 character at text[at] (no overlong form, surrogate or
// code point past U+10FFFF), or 0 where none starts.
std::size_t characterAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, which rules out the bad forms
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return length;
}

void appendHex(std::string &out, unsigned char c)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

} // namespace

std::string shownText(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = c < 0x80 ? 1 : characterAt(text, at);
        if (at + (length == 0 ? 1 : length) > kQuotedBytes)
            break;
        // U+0080 to U+009F are control characters too.
        const bool control =
            c < 0x20 || c == 0x7F ||
            (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
        if (length == 0 || control) {
            appendHex(out, c);
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return at < text.size() ? out + "..." : out;
}

std::string quotedText(std::string_view text)
{
    return "'" + shownText(text) + "'";
}

std::size_t characterBytes(std::string_view text, std::size_t at)
{
    return std::max<std::size_t>(1, characterAt(text, at));
}

std::size_t characterPosition(std::string_view text, std::size_t at)
{
    std::size_t position = 1;
    for (std::size_t k = 0; k < at && k < text.size(); k += characterBytes(text, k))
        ++position;
    return position;
}

} // namespace velmora
