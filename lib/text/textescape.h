// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::text {

// Ids are bytes of whatever the file held. Where the output must be UTF-8 (JSON, SVG), valid
// UTF-8 passes through and any other byte is taken as Latin-1, as the window reads files.
void appendJsonString(std::string &out, std::string_view s);
// Text and attribute values of XML 1.0: markup escaped, and what XML cannot hold at all (the C0
// controls, U+FFFE, U+FFFF; DEL too) as U+FFFD, so that the document always parses.
void appendXmlText(std::string &out, std::string_view s);
// TSV cannot quote: a tab, a line end or a backslash is written as the two characters \t, \n,
// \r or \\ (the convention of linear TSV), so that a row keeps its columns and reads back.
void appendTsvField(std::string &out, std::string_view s);
// RFC 4180: quoted only when it holds a comma, a quote or a line end.
void appendCsvField(std::string &out, std::string_view s);
// The UTF-8 bytes of the code point cp (at most U+10FFFF, no surrogate).
void appendUtf8(std::string &out, std::uint32_t cp);
// A message is one line whatever the names in it hold (a file name may hold a line feed): a
// tab, a line end as \t, \n, \r, any other control character as \xNN.
std::string oneLine(std::string_view s);
// What messages call an input: standard input for "-", else the path as given (unescaped; a
// message line goes through oneLine, a gel title through appendXmlText).
std::string displayName(const std::string &path);

} // namespace velmora::text
