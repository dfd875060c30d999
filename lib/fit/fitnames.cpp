// SPDX-License-Identifier: Apache-2.0
#include "fit/fitnames.h"

#include <strings.h>

namespace velmora::fit {
namespace {

// Turns a model's or loss's name into its enum value, or into an error text that lists the valid
// names. Both helpers walk the same tables, so an entry added there is at once accepted and
// listed. Sizes are compared before strncasecmp because a view need not end in a zero byte, and so
// that "hub" does not pass for "huber".
template <typename T, std::size_t N>
std::optional<T> named(const Named<T> (&table)[N], std::string_view name)
{
    for (const Named<T> &entry : table)
        if (name.size() == entry.name.size() &&
            strncasecmp(name.data(), entry.name.data(), name.size()) == 0)
            return entry.value;
    return std::nullopt;
}

template <typename T, std::size_t N>
std::string unknown(const Named<T> (&table)[N], const char *what, const char *whats,
                    std::string_view name)
{
    // Still empty at the first entry, which is how the loop knows to put no comma before it.
    std::string valid;
    for (const Named<T> &entry : table)
        valid += (valid.empty() ? "" : ", ") + std::string(entry.name);
    return "unknown " + std::string(what) + " '" + std::string(name) + "'; valid " + whats + ": " +
           valid;
}

} // namespace

std::optional<Model> modelNamed(std::string_view name)
{
    return named(kModelNames, name);
}

std::optional<Loss> lossNamed(std::string_view name)
{
    return named(kLossNames, name);
}

std::string unknownModel(std::string_view name)
{
    return unknown(kModelNames, "model", "models", name);
}

std::string unknownLoss(std::string_view name)
{
    return unknown(kLossNames, "loss", "losses", name);
}

} // namespace velmora::fit
