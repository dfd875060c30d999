// SPDX-License-Identifier: Apache-2.0
#pragma once

// A user's text inside a message, one rule for every reader and front end: the first 40 bytes,
// cut before a character that would not fit whole, then "..." when more follows; a control
// character and a byte that is no part of valid UTF-8 as \xNN (upper case), so that the
// message stays one short line of valid UTF-8 whatever the text held. Here and not in lib/text:
// the ProForma and pK-file readers below it quote too.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

constexpr std::size_t kQuotedBytes = 40;

// The text as shown: "PEPT\x01IDE", "sp|P1|X".
std::string shownText(std::string_view text);
// The same between single quotes: 'PEPT\x01IDE'.
std::string quotedText(std::string_view text);

// The bytes of the character at text[at]: a well-formed UTF-8 character's, else 1.
std::size_t characterBytes(std::string_view text, std::size_t at);
// The position a message gives for byte offset at, from 1: it counts characters, as a Python
// str or an editor does, each byte that is no part of valid UTF-8 one of them.
std::size_t characterPosition(std::string_view text, std::size_t at);

} // namespace velmora
