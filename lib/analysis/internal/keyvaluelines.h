// SPDX-License-Identifier: Apache-2.0
#pragma once

// The lines of a 'key value' file (pK files, mod files): a leading byte-order mark, a CR before
// the line feed and '#' comments are dropped, and a line is its words between spaces and tabs.
// The readers decide what the words mean; this is only how a line becomes words.

#include <cstddef>
#include <string_view>
#include <vector>

namespace velmora::keyvalue {

inline std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at > start)
            out.push_back(line.substr(start, at - start));
    }
    return out;
}

class Lines
{
public:
    explicit Lines(std::string_view text) : text_(text)
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            text_.remove_prefix(3);
    }

    // The words of the next line that has any; false past the last.
    bool next(std::vector<std::string_view> &parts)
    {
        while (at_ < text_.size()) {
            std::size_t end = text_.find('\n', at_);
            if (end == std::string_view::npos)
                end = text_.size();
            std::string_view content = text_.substr(at_, end - at_);
            at_ = end + 1;
            ++line_;
            if (!content.empty() && content.back() == '\r')
                content.remove_suffix(1);
            const std::size_t hash = content.find('#');
            if (hash != std::string_view::npos)
                content = content.substr(0, hash);
            parts = words(content);
            if (!parts.empty())
                return true;
        }
        return false;
    }

    // The line number (from 1) of the words next() gave last.
    int line() const { return line_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 0;
};

} // namespace velmora::keyvalue
