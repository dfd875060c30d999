// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::input {

// Bad input: the message is one line, without the file name, which the caller knows better.
class InputError : public std::runtime_error
{
public:
    // Whether the text before the fault is whole. Data after the last gzip member leaves every
    // record complete; a corrupt or truncated stream may have cut the record it was in.
    enum class Text { Cut, Whole };

    explicit InputError(const std::string &message, Text text = Text::Cut)
        : std::runtime_error(message), text_(text)
    {
    }
    bool textWhole() const { return text_ == Text::Whole; }

private:
    Text text_;
};

} // namespace velmora::input
