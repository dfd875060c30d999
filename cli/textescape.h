// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace velmora::cli {

// Ids are bytes of whatever the file held. Where the output must be UTF-8 (JSON, SVG), valid
// UTF-8 passes through and any other byte is taken as Latin-1, as the window reads files.
void appendJsonString(std::string &out, std::string_view s);
void appendXmlText(std::string &out, std::string_view s);
// RFC 4180: quoted only when it holds a comma, a quote or a line end.
void appendCsvField(std::string &out, std::string_view s);

} // namespace velmora::cli
