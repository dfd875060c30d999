// SPDX-License-Identifier: Apache-2.0
#include "support/optionvalue.h"

#include "analysis/numbertext.h"
#include "analysis/pkfile.h"
#include "analysis/proforma.h"
#include "analysis/quotedtext.h"

#include <charconv>
#include <getopt.h>

namespace velmora::support {
// Turns the text of options into range-checked numbers and words the one-line messages for a
// command line that is refused. numberOption and wholeOption report a bad value in `error` and
// leave `value` at 0, so `error` must be read first; the OrRefuse pair does that and throws
// UsageError instead. getoptFault reads getopt's globals, so it must run before the next
// getopt_long call changes them.
OptionValue<double> numberOption(std::string_view text, std::string_view what, double low,
                                 double high)
{
    OptionValue<double> result;
    const std::optional<double> value = parseNumber(text);
    // The range test negates "inside", so a NaN, which fails both comparisons, would be refused
    // too.
    if (!value)
        result.error = "invalid " + std::string(what) + " " + quotedText(text);
    else if (!(*value >= low && *value <= high))
        result.error = std::string(what) + " " + quotedText(text) + " is outside " +
                       generalText(low, 6) + " to " + generalText(high, 6);
    else
        result.value = *value;
    return result;
}

OptionValue<unsigned long long> wholeOption(std::string_view text, std::string_view what,
                                            unsigned long long low, unsigned long long high)
{
    OptionValue<unsigned long long> result;
    unsigned long long value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error: "12x" gives 12 with ptr at the
    // 'x', so only a ptr at the end accepts the text. A sign, a leading space or an overflow sets
    // ec.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() ||
        value < low || value > high)
        result.error = "invalid " + std::string(what) + " " + quotedText(text) + " (" +
                       std::to_string(low) + " to " + std::to_string(high) + ")";
    else
        result.value = value;
    return result;
}

std::string getoptFault(int returned, char **argv)
{
    if (returned == ':')
        return std::string("option '") + argv[optind - 1] + "' needs a value";
    // In a cluster such as -xz optind may not have moved on yet, so a short option is named from
    // optopt.
    if (optopt != 0 && optopt < 256)
        return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    return std::string("unknown option '") + argv[optind - 1] + "'";
}

std::string fixedModFault(std::string_view option, const std::string &problem)
{
    return "--fixed-mod " + std::string(option) + ": " + problem +
           (isUnknownModification(problem) ? kModificationsPointer : "");
}

// `text` must not be null, since it becomes a string_view.
double numberOrRefuse(const char *text, const char *what, double low, double high)
{
    const OptionValue<double> value = numberOption(text, what, low, high);
    if (!value.error.empty())
        throw UsageError(value.error);
    return value.value;
}

unsigned long long wholeOrRefuse(const char *text, const char *what, unsigned long long low,
                                 unsigned long long high)
{
    const OptionValue<unsigned long long> value = wholeOption(text, what, low, high);
    if (!value.error.empty())
        throw UsageError(value.error);
    return value.value;
}

} // namespace velmora::support
