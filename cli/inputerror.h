// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::cli {

// Bad input: the message is one line, without the file name, which the caller knows better.
class InputError : public std::runtime_error
{
public:
    explicit InputError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace velmora::cli
