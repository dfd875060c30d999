// SPDX-License-Identifier: Apache-2.0
#pragma once

// What both programs' option parsers share: the values of numeric options (numbers in the
// syntax of pK files, analysis/pkfile.h: parseNumber; whole numbers as plain decimal digits),
// and the words for what getopt_long refuses.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::support {

// The value, or (error not empty) why the text is none, in one line that names the value as
// `what` ("pH", "thread count").
template <typename T> struct OptionValue {
    T value{};
    std::string error;
};

// A number from low to high, ends included.
OptionValue<double> numberOption(std::string_view text, std::string_view what, double low,
                                 double high);
// A whole number from low to high, ends included: digits only, no sign.
OptionValue<unsigned long long> wholeOption(std::string_view text, std::string_view what,
                                            unsigned long long low, unsigned long long high);

// A command line that cannot be run; the message is one line. Both programs refuse with it.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const std::string &message) : std::runtime_error(message) {}
};

// numberOption and wholeOption, refusing a bad value with UsageError.
double numberOrRefuse(const char *text, const char *what, double low, double high);
unsigned long long wholeOrRefuse(const char *text, const char *what, unsigned long long low,
                                 unsigned long long high);

// Why getopt_long, called with opterr 0 and an option string that starts with ':', returned
// ':' (an option without its value) or '?' (an unknown option) for argv.
std::string getoptFault(int returned, char **argv);

// Follows a message about a modification the table lacks: both programs' help lists them.
constexpr const char *kModificationsPointer = " (see --help for the ones known)";

// Why --fixed-mod refuses option, from analysis/proforma.h's addFixedModification.
std::string fixedModFault(std::string_view option, const std::string &problem);

} // namespace velmora::support
