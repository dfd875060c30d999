// SPDX-License-Identifier: Apache-2.0
#pragma once

// Names for the cases of parameterised suites: CTest lists every case by its gtest name, so a
// name must say the case and stay the same from run to run (never a byte dump of the value).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmora::test {

// A text as a gtest name: letters and digits as they are, every other byte as _ and its two hex
// digits (a code unit past 0xFF as _u and four), so that different texts never share a name;
// "Empty" for no text.
template <typename CharT> std::string caseName(std::basic_string_view<CharT> text)
{
    if (text.empty())
        return "Empty";
    static const char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const CharT unit : text) {
        const auto code =
            static_cast<unsigned long>(static_cast<std::make_unsigned_t<CharT>>(unit));
        if (code < 0x80 && ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                            (code >= '0' && code <= '9'))) {
            name += static_cast<char>(code);
            continue;
        }
        name += code > 0xFF ? "_u" : "_";
        const int digits = code > 0xFF ? 4 : 2;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            name += kHex[(code >> shift) & 0xF];
    }
    return name;
}

inline std::string caseName(const char *text)
{
    return caseName(std::string_view(text));
}
inline std::string caseName(const std::string &text)
{
    return caseName(std::string_view(text));
}
inline std::string caseName(const std::u16string &text)
{
    return caseName(std::u16string_view(text));
}

// A name generator for suites whose parameter is a text (or converts to one).
struct TextName {
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T> &info) const
    {
        return caseName(info.param);
    }
};

// A name generator for suites whose parameter is a struct: the text of its field (for example
// FieldName<&Case::text>).
template <auto kField> struct FieldName {
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T> &info) const
    {
        return caseName(info.param.*kField);
    }
};

// A name generator for suites whose parameter is a struct with a `name` member.
struct MemberName {
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T> &info) const
    {
        return caseName(info.param.name);
    }
};

} // namespace velmora::test
