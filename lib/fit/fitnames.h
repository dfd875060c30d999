// SPDX-License-Identifier: Apache-2.0
#pragma once

// The names of the fit's models and losses and the range of its fold count, as every front end
// takes them, so that velmora-fit and the packages accept and refuse the same.

#include "fit/fitter.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora::fit {

template <typename T> struct Named {
    std::string_view name;
    T value;
};

// The default first.
inline constexpr Named<Model> kModelNames[] = {
    {"terminal", Model::Terminal},
    {"nine", Model::Nine},
    {"electrostatic", Model::Electrostatic},
};
inline constexpr Named<Loss> kLossNames[] = {
    {"huber", Loss::Huber},
    {"squared", Loss::Squared},
};

inline constexpr int kFewestFolds = 2;
inline constexpr int kMostFolds = 1000;

// In any case; none for a name that is no model's (loss's).
std::optional<Model> modelNamed(std::string_view name);
std::optional<Loss> lossNamed(std::string_view name);
// "unknown model 'x'; valid models: terminal, nine, electrostatic", and the same for a loss.
std::string unknownModel(std::string_view name);
std::string unknownLoss(std::string_view name);

} // namespace velmora::fit
