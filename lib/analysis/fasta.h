// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where a FASTA entry starts and what it is called, one rule for the window and velmora-cli:
// a line whose first character that is not white space is '>' is a header, and the entry's
// name is the header's first word. White space is ASCII's (space, \t, \n, \v, \f, \r), the
// same set the residue scanner leaves out of its skipped count. A no-break space is a space
// before this rule looks: the window's text area turns it into one, and velmora-cli's reader
// turns its UTF-8 bytes into two.

#include <string_view>

namespace velmora {

template <typename CharT> constexpr bool isFastaSpace(CharT c)
{
    return c == CharT(' ') || (c >= CharT('\t') && c <= CharT('\r'));
}

template <typename CharT> constexpr bool isFastaHeader(std::basic_string_view<CharT> line)
{
    for (const CharT c : line) {
        if (!isFastaSpace(c))
            return c == CharT('>');
    }
    return false;
}

// The first word after the '>' of a header line ("> sp|P1|X desc" gives "sp|P1|X"); empty
// for a header without one, or for a line that is no header.
template <typename CharT>
constexpr std::basic_string_view<CharT> fastaHeaderId(std::basic_string_view<CharT> line)
{
    std::size_t i = 0;
    while (i < line.size() && isFastaSpace(line[i]))
        ++i;
    if (i == line.size() || line[i] != CharT('>'))
        return {};
    ++i;
    while (i < line.size() && (line[i] == CharT(' ') || line[i] == CharT('\t')))
        ++i;
    std::size_t end = i;
    while (end < line.size() && !isFastaSpace(line[end]))
        ++end;
    return line.substr(i, end - i);
}

// U+00A0 in UTF-8: velmora-cli's reader makes its two bytes two spaces before the rule above
// looks, so that a header behind one is a header, as in the window.
constexpr std::string_view kUtf8NoBreakSpace = "\xC2\xA0";

// Where the first header of UTF-8 text has its '>' (a line of it that starts with '>' after
// white space, no-break spaces among it), or npos: the rule velmora-cli's reader applies, for
// a front end that is handed text rather than a file.
constexpr std::size_t utf8FastaHeaderAt(std::string_view text)
{
    const auto lineEnd = [](char c) { return c == '\n' || c == '\r'; };
    for (std::size_t at = text.find('>'); at != std::string_view::npos;
         at = text.find('>', at + 1)) {
        std::size_t k = at;
        for (;;) {
            if (k > 0 && isFastaSpace(text[k - 1]) && !lineEnd(text[k - 1]))
                k -= 1;
            else if (k > 1 && text.substr(k - 2, 2) == kUtf8NoBreakSpace)
                k -= 2;
            else
                break;
        }
        if (k == 0 || lineEnd(text[k - 1]))
            return at;
    }
    return std::string_view::npos;
}

} // namespace velmora
