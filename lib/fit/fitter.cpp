// SPDX-License-Identifier: Apache-2.0
#include "fit/fitter.h"

#include "analysis/pkfile.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::fit {

// Wide enough for every published group value except the placeholder zeros of a simplified
// scale, narrow enough that a group never leaves its chemistry: carboxyl groups stay acidic,
// guanidinium stays the most basic, His stays near neutral.
const std::array<Bounds, kGroups> kGroupBounds = {{
    {1.5, 6.5},  // C-terminal carboxyl
    {2.5, 5.5},  // Asp
    {3.0, 6.0},  // Glu
    {6.0, 11.0}, // Cys
    {8.5, 12.0}, // Tyr
    {4.5, 8.0},  // His
    {5.5, 10.5}, // N-terminal amine
    {8.0, 12.5}, // Lys
    {9.5, 14.0}, // Arg
}};

namespace {

// The couplings v of the steps before the bound: w_d = u_d + ... + u_8.
std::array<double, kCouplingCount> stepSums(const double *u)
{
    std::array<double, kCouplingCount> v{};
    double sum = 0.0;
    for (int d = kCouplingCount - 1; d >= 0; --d) {
        sum += u[d];
        v[static_cast<std::size_t>(d)] = sum;
    }
    return v;
}

// The largest row sum of v and the neighbour counts of the row that has it.
double largestRow(const std::array<double, kCouplingCount> &v,
                  const std::array<int, kCouplingCount> *&row)
{
    double largest = 0.0;
    row = nullptr;
    for (const std::array<int, kCouplingCount> &counts : couplingRowCounts()) {
        double sum = 0.0;
        for (std::size_t d = 0; d < counts.size(); ++d)
            sum += counts[d] * v[d];
        if (!row || sum > largest) {
            largest = sum;
            row = &counts;
        }
    }
    return largest;
}

} // namespace

double couplingRowSumBound()
{
    int most = 0;
    for (const std::array<int, kCouplingCount> &counts : couplingRowCounts()) {
        int n = 0;
        for (const int c : counts)
            n += c;
        most = std::max(most, n);
    }
    // Rounding moves each coupling by at most 0.00005, a row's sum by most times that.
    return 1.0 / kSteepestCharge - 1e-4 * most;
}

std::array<double, kCouplingCount> couplingsOfSteps(const double *u)
{
    std::array<double, kCouplingCount> w = stepSums(u);
    const std::array<int, kCouplingCount> *row = nullptr;
    const double largest = largestRow(w, row);
    const double bound = couplingRowSumBound();
    if (largest > bound)
        for (double &x : w)
            x *= bound / largest;
    return w;
}

namespace {

double clamp(double x, Bounds b)
{
    return std::min(std::max(x, b.low), b.high);
}

class NineCost final : public ceres::SizedCostFunction<1, kGroups>
{
public:
    explicit NineCost(const Observation &row) : row_(row) {}

    bool Evaluate(double const *const *parameters, double *residuals,
                  double **jacobians) const override
    {
        std::array<double, kGroups> pk;
        std::copy(parameters[0], parameters[0] + kGroups, pk.begin());
        std::array<double, kGroups> s;
        guess_ = isoelectricPoint(row_.peptide, pk, &s, guess_);
        residuals[0] = guess_ - row_.measured;
        if (jacobians && jacobians[0])
            std::copy(s.begin(), s.end(), jacobians[0]);
        return std::isfinite(residuals[0]);
    }

private:
    Observation row_;
    // The solver runs on one thread; the last root starts the next search.
    mutable double guess_ = 7.0;
};

// Parameters: the nine group pKs, the offset of the N-terminal residue's pK from the group's,
// the offset of the C-terminal residue's.
class TerminalCost final : public ceres::SizedCostFunction<1, kGroups, 1, 1>
{
public:
    explicit TerminalCost(const Observation &row) : row_(row) {}

    bool Evaluate(double const *const *parameters, double *residuals,
                  double **jacobians) const override
    {
        std::array<double, kGroups> pk;
        std::copy(parameters[0], parameters[0] + kGroups, pk.begin());
        pk[kNTerm] += parameters[1][0];
        pk[kCTerm] += parameters[2][0];
        std::array<double, kGroups> s;
        guess_ = isoelectricPoint(row_.peptide, pk, &s, guess_);
        residuals[0] = guess_ - row_.measured;
        if (jacobians) {
            if (jacobians[0])
                std::copy(s.begin(), s.end(), jacobians[0]);
            if (jacobians[1])
                jacobians[1][0] = s[kNTerm];
            if (jacobians[2])
                jacobians[2][0] = s[kCTerm];
        }
        return std::isfinite(residuals[0]);
    }

private:
    Observation row_;
    // The solver runs on one thread; the last root starts the next search.
    mutable double guess_ = 7.0;
};

// The map's knots from its parameters: the level at the first knot, then the increments.
std::array<double, kMapKnots> mapKnots(const double *p)
{
    std::array<double, kMapKnots> knots{};
    double level = 0.0;
    for (int k = 0; k < kMapKnots; ++k) {
        level += p[k];
        knots[static_cast<std::size_t>(k)] = level;
    }
    return knots;
}

// The shifts a peptide's sites take (shiftIndices), each once, in the order first met.
std::vector<int> shiftsUsed(const Peptide &p)
{
    std::vector<int> used;
    for (const GroupSite &site : p.sites)
        for (const int j : shiftIndices(site))
            if (j >= 0 && std::find(used.begin(), used.end(), j) == used.end())
                used.push_back(j);
    return used;
}

// Parameters: the nine group pKs, the two terminal offsets, the steps u of the couplings
// (w_d = u_d + ... + u_8), the map's level and increments, and with shifts one block of one
// for each neighbour shift the peptide's sites take (shifts in that order). The root and its
// derivatives come from the site model (analysis/electrostatic.h); the map adds c(x) and
// multiplies dx by 1 + c'(x).
class ElectrostaticCost final : public ceres::CostFunction
{
public:
    ElectrostaticCost(const Observation &row, std::vector<int> shifts)
        : row_(row), shifts_(std::move(shifts))
    {
        set_num_residuals(1);
        for (const int size : {kGroups, 1, 1, kCouplingCount, kMapKnots})
            mutable_parameter_block_sizes()->push_back(size);
        for (std::size_t j = 0; j < shifts_.size(); ++j)
            mutable_parameter_block_sizes()->push_back(1);
        for (const GroupSite &site : row_.peptide.sites) {
            std::array<int, 2> at = {-1, -1};
            const std::array<int, 2> indices = shiftIndices(site);
            for (std::size_t k = 0; k < 2; ++k) {
                const auto found = std::find(shifts_.begin(), shifts_.end(), indices[k]);
                if (indices[k] >= 0 && found != shifts_.end())
                    at[k] = static_cast<int>(found - shifts_.begin());
            }
            siteShifts_.push_back(at);
        }
    }

    bool Evaluate(double const *const *parameters, double *residuals,
                  double **jacobians) const override
    {
        const Peptide &p = row_.peptide;
        std::array<double, kGroups> pk;
        std::copy(parameters[0], parameters[0] + kGroups, pk.begin());
        pk[kNTerm] += parameters[1][0];
        pk[kCTerm] += parameters[2][0];
        sitePks(p, pk, pks_);
        for (std::size_t i = 0; i < pks_.size(); ++i)
            for (const int at : siteShifts_[i])
                if (at >= 0)
                    pks_[i] += parameters[kFixedBlocks + at][0];
        ElectrostaticTerms terms;
        // Past the bound the couplings are v scaled by bound / R(v), R the largest row sum.
        const std::array<double, kCouplingCount> v = stepSums(parameters[3]);
        const std::array<int, kCouplingCount> *row = nullptr;
        const double largest = largestRow(v, row);
        const double bound = couplingRowSumBound();
        const bool scaled = largest > bound;
        for (std::size_t d = 0; d < v.size(); ++d)
            terms.coupling[d] = scaled ? v[d] * (bound / largest) : v[d];
        terms.map = mapKnots(parameters[4]);
        chain_.assign(p.sites.data(), p.sites.size(), pks_.data(), terms, p.permanentCharge,
                      !std::isnan(guess_));
        const double x = chain_.root(&sensitivity_, guess_);
        if (!std::isfinite(x))
            return false;
        guess_ = x;
        const double stretch = 1.0 + pHMapSlope(terms, x);
        residuals[0] = x + pHMapShift(terms, x) - row_.measured;
        if (!jacobians)
            return true;
        if (jacobians[0] || jacobians[1] || jacobians[2]) {
            std::array<double, kGroups> byGroup{};
            for (std::size_t i = 0; i < p.sites.size(); ++i)
                if (p.sites[i].group != velmora::Group::None)
                    byGroup[static_cast<std::size_t>(static_cast<int>(p.sites[i].group))] +=
                        stretch * sensitivity_.pk[i];
            if (jacobians[0])
                std::copy(byGroup.begin(), byGroup.end(), jacobians[0]);
            if (jacobians[1])
                jacobians[1][0] = byGroup[kNTerm];
            if (jacobians[2])
                jacobians[2][0] = byGroup[kCTerm];
        }
        if (jacobians[3]) {
            // dr/dv: where scaled, w = (bound / R) v, so dr/dv_j = (bound / R) (a_j - (a . v)
            // n_j / R), a = dr/dw and n the largest row's counts.
            std::array<double, kCouplingCount> a{};
            double av = 0.0;
            for (std::size_t d = 0; d < a.size(); ++d) {
                a[d] = stretch * sensitivity_.coupling[d];
                av += a[d] * v[d];
            }
            if (scaled)
                for (std::size_t d = 0; d < a.size(); ++d)
                    a[d] = (bound / largest) * (a[d] - av * (*row)[d] / largest);
            // u_k moves every v_d with d <= k.
            double sumD = 0.0;
            for (int k = 0; k < kCouplingCount; ++k) {
                sumD += a[static_cast<std::size_t>(k)];
                jacobians[3][k] = sumD;
            }
        }
        if (jacobians[4]) {
            // Knot j is the sum of the parameters up to j; c(x) weighs knots k and k + 1.
            double low = 0.0;
            double high = 0.0;
            const int k = pHMapWeights(x, low, high);
            for (int j = 0; j < kMapKnots; ++j)
                jacobians[4][j] = j <= k ? 1.0 : j == k + 1 ? high : 0.0;
        }
        for (std::size_t j = 0; j < shifts_.size(); ++j)
            if (jacobians[kFixedBlocks + j])
                jacobians[kFixedBlocks + j][0] = 0.0;
        for (std::size_t i = 0; i < p.sites.size(); ++i)
            for (const int at : siteShifts_[i])
                if (at >= 0 && jacobians[kFixedBlocks + at])
                    jacobians[kFixedBlocks + at][0] += stretch * sensitivity_.pk[i];
        return true;
    }

private:
    static constexpr std::size_t kFixedBlocks = 5; // the blocks before the shifts

    Observation row_;
    std::vector<int> shifts_;                    // indices into ElectrostaticTerms::shift
    std::vector<std::array<int, 2>> siteShifts_; // each site's into shifts_, -1 for none
    // The solver runs on one thread; the last root and shifts start the next solve.
    mutable ElectrostaticChain chain_;
    mutable ElectrostaticChain::Sensitivity sensitivity_;
    mutable std::vector<double> pks_;
    mutable double guess_ = NAN;
};

// weight * |M x|^2 over a block, M a fixed matrix of rows x size.
class LinearPenalty final : public ceres::CostFunction
{
public:
    LinearPenalty(std::vector<std::vector<double>> matrix, double weight)
        : matrix_(std::move(matrix)), root_(std::sqrt(weight))
    {
        set_num_residuals(static_cast<int>(matrix_.size()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(matrix_.front().size()));
    }

    bool Evaluate(double const *const *parameters, double *residuals,
                  double **jacobians) const override
    {
        const std::size_t size = matrix_.front().size();
        for (std::size_t i = 0; i < matrix_.size(); ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < size; ++j) {
                sum += matrix_[i][j] * parameters[0][j];
                if (jacobians && jacobians[0])
                    jacobians[0][i * size + j] = root_ * matrix_[i][j];
            }
            residuals[i] = root_ * sum;
        }
        return true;
    }

private:
    std::vector<std::vector<double>> matrix_;
    double root_;
};

std::vector<std::vector<double>> identity(int size)
{
    std::vector<std::vector<double>> m(static_cast<std::size_t>(size),
                                       std::vector<double>(static_cast<std::size_t>(size)));
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i][i] = 1.0;
    return m;
}

// The map's knots from its level and increments (a knot is the sum up to it).
std::vector<std::vector<double>> mapKnotRows()
{
    std::vector<std::vector<double>> m(kMapKnots, std::vector<double>(kMapKnots));
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j)
            m[i][j] = 1.0;
    return m;
}

// The knots' second differences, which are the increments' first differences.
std::vector<std::vector<double>> mapBendRows()
{
    std::vector<std::vector<double>> m(kMapKnots - 2, std::vector<double>(kMapKnots));
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i][i + 1] = -1.0;
        m[i][i + 2] = 1.0;
    }
    return m;
}

class OffsetPenalty final : public ceres::SizedCostFunction<1, 1>
{
public:
    explicit OffsetPenalty(double weight) : root_(std::sqrt(weight)) {}

    bool Evaluate(double const *const *parameters, double *residuals,
                  double **jacobians) const override
    {
        residuals[0] = root_ * parameters[0][0];
        if (jacobians && jacobians[0])
            jacobians[0][0] = root_;
        return true;
    }

private:
    double root_;
};

class Anchor final : public ceres::SizedCostFunction<kGroups, kGroups>
{
public:
    Anchor(const std::array<double, kGroups> &target, double weight)
        : target_(target), root_(std::sqrt(weight))
    {
    }

    bool Evaluate(double const *const *parameters, double *residuals,
                  double **jacobians) const override
    {
        for (int g = 0; g < kGroups; ++g)
            residuals[g] = root_ * (parameters[0][g] - target_[g]);
        if (jacobians && jacobians[0]) {
            std::fill(jacobians[0], jacobians[0] + kGroups * kGroups, 0.0);
            for (int g = 0; g < kGroups; ++g)
                jacobians[0][g * kGroups + g] = root_;
        }
        return true;
    }

private:
    std::array<double, kGroups> target_;
    double root_;
};

} // namespace

TerminalScale boundedStart(const TerminalScale &start, Model model)
{
    TerminalScale bounded;
    for (int g = 0; g < kGroups; ++g)
        bounded.pk[g] = clamp(start.pk[g], kGroupBounds[g]);
    if (model != Model::Nine) {
        for (int x = 0; x < kLetterCount; ++x) {
            if (!std::isnan(start.nTerm[x]))
                bounded.nTerm[x] =
                    bounded.pk[kNTerm] + clamp(start.nTerm[x] - bounded.pk[kNTerm], kOffsetBounds);
            if (!std::isnan(start.cTerm[x]))
                bounded.cTerm[x] =
                    bounded.pk[kCTerm] + clamp(start.cTerm[x] - bounded.pk[kCTerm], kOffsetBounds);
        }
    }
    return bounded;
}

namespace {

// Ends the solver at its next iteration once stop is set.
class StopCallback final : public ceres::IterationCallback
{
public:
    explicit StopCallback(const std::atomic<bool> *stop) : stop_(stop) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary &) override
    {
        return stop_->load(std::memory_order_relaxed) ? ceres::SOLVER_ABORT
                                                      : ceres::SOLVER_CONTINUE;
    }

private:
    const std::atomic<bool> *stop_;
};

struct Weights {
    double penalty;
    double anchor;
    double coupling = 0.0;
    double map = 0.0;
    double bend = 0.0;
    double shift = 0.0;
};

struct Solution {
    std::array<double, kGroups> group;
    std::array<double, kLetterCount> nOffset{};
    std::array<double, kLetterCount> cOffset{};
    std::array<bool, kLetterCount> nSeen{};
    std::array<bool, kLetterCount> cSeen{};
    std::array<double, kCouplingCount> step{}; // u: w_d = u_d + ... + u_8
    std::array<double, kMapKnots> map{};       // the level, then the increments
    std::array<double, kShiftCount> shift{};
    std::array<bool, kShiftCount> shiftSeen{};
    bool electrostatic = false;
    bool converged = false;
    int iterations = 0;
    std::string summary;

    TerminalScale scale() const
    {
        TerminalScale s;
        s.pk = group;
        for (int x = 0; x < kLetterCount; ++x) {
            if (nSeen[x])
                s.nTerm[x] = group[kNTerm] + nOffset[x];
            if (cSeen[x])
                s.cTerm[x] = group[kCTerm] + cOffset[x];
        }
        if (electrostatic) {
            s.electrostatic = true;
            s.terms.coupling = couplingsOfSteps(step.data());
            s.terms.map = mapKnots(map.data());
            s.terms.shift = shift;
        }
        return s;
    }
};

// One Levenberg-Marquardt run from (and, in place, to) x; anchor is the groups' target.
// Each row's residual: the loss of its measured pI against the model's.
void addRows(ceres::Problem &problem, const std::vector<Observation> &rows,
             const FitOptions &options, ceres::LossFunction *loss, Solution &x)
{
    for (const Observation &row : rows) {
        if (options.model == Model::Nine) {
            problem.AddResidualBlock(new NineCost(row), loss, x.group.data());
        } else if (options.model == Model::Electrostatic) {
            x.nSeen[row.peptide.first] = true;
            x.cSeen[row.peptide.last] = true;
            std::vector<int> shifts;
            if (options.shifts)
                shifts = shiftsUsed(row.peptide);
            std::vector<double *> blocks = {x.group.data(), &x.nOffset[row.peptide.first],
                                            &x.cOffset[row.peptide.last], x.step.data(),
                                            x.map.data()};
            for (const int j : shifts) {
                blocks.push_back(&x.shift[static_cast<std::size_t>(j)]);
                x.shiftSeen[static_cast<std::size_t>(j)] = true;
            }
            problem.AddResidualBlock(new ElectrostaticCost(row, std::move(shifts)), loss, blocks);
        } else {
            x.nSeen[row.peptide.first] = true;
            x.cSeen[row.peptide.last] = true;
            problem.AddResidualBlock(new TerminalCost(row), loss, x.group.data(),
                                     &x.nOffset[row.peptide.first], &x.cOffset[row.peptide.last]);
        }
    }
}

// The group pKs held toward the starting scale, within their bounds.
void addGroupPrior(ceres::Problem &problem, const std::array<double, kGroups> &anchor,
                   const Weights &weights, Solution &x)
{
    problem.AddResidualBlock(new Anchor(anchor, weights.anchor), nullptr, x.group.data());
    for (int g = 0; g < kGroups; ++g) {
        problem.SetParameterLowerBound(x.group.data(), g, kGroupBounds[g].low);
        problem.SetParameterUpperBound(x.group.data(), g, kGroupBounds[g].high);
    }
}

// The electrostatic model's couplings, pH map and neighbour shifts: their priors and bounds.
void addElectrostaticPriors(ceres::Problem &problem, const FitOptions &options,
                            const Weights &weights, Solution &x)
{
    problem.AddResidualBlock(new LinearPenalty(identity(kCouplingCount), weights.coupling), nullptr,
                             x.step.data());
    for (int k = 0; k < kCouplingCount; ++k) {
        problem.SetParameterLowerBound(x.step.data(), k, kCouplingStepBounds.low);
        problem.SetParameterUpperBound(x.step.data(), k, kCouplingStepBounds.high);
    }
    if (options.map) {
        problem.AddResidualBlock(new LinearPenalty(mapKnotRows(), weights.map), nullptr,
                                 x.map.data());
        problem.AddResidualBlock(new LinearPenalty(mapBendRows(), weights.bend), nullptr,
                                 x.map.data());
        // Bounds on the increments, not a penalty: no weight of the data can make the map
        // fall.
        for (int k = 0; k < kMapKnots; ++k) {
            const Bounds b = k == 0 ? kMapBounds : kMapStepBounds;
            problem.SetParameterLowerBound(x.map.data(), k, b.low);
            problem.SetParameterUpperBound(x.map.data(), k, b.high);
        }
    } else {
        problem.SetParameterBlockConstant(x.map.data());
    }
    // Each shift held toward 0 (a ridge), within the pK file's range.
    for (int j = 0; j < kShiftCount; ++j) {
        double *shift = &x.shift[static_cast<std::size_t>(j)];
        if (!x.shiftSeen[static_cast<std::size_t>(j)])
            continue;
        problem.AddResidualBlock(new OffsetPenalty(weights.shift), nullptr, shift);
        problem.SetParameterLowerBound(shift, 0, -kLargestNeighbourShift);
        problem.SetParameterUpperBound(shift, 0, kLargestNeighbourShift);
    }
}

// The terminal offsets the rows see: their pull toward the group pK and their bounds.
void addOffsetPriors(ceres::Problem &problem, const Weights &weights, Solution &x)
{
    for (int l = 0; l < kLetterCount; ++l) {
        for (double *offset :
             {x.nSeen[l] ? &x.nOffset[l] : nullptr, x.cSeen[l] ? &x.cOffset[l] : nullptr}) {
            if (!offset)
                continue;
            if (weights.penalty > 0.0)
                problem.AddResidualBlock(new OffsetPenalty(weights.penalty), nullptr, offset);
            problem.SetParameterLowerBound(offset, 0, kOffsetBounds.low);
            problem.SetParameterUpperBound(offset, 0, kOffsetBounds.high);
        }
    }
}

ceres::Solver::Options solverOptionsFor(const FitOptions &options)
{
    ceres::Solver::Options solverOptions;
    // The shifts make the electrostatic Jacobian wide and sparse: each row sees a few of them.
    solverOptions.linear_solver_type = options.model == Model::Electrostatic
                                           ? ceres::SPARSE_NORMAL_CHOLESKY
                                           : ceres::DENSE_NORMAL_CHOLESKY;
    // Eigen's: one thread, as the folds' fits run side by side.
    solverOptions.sparse_linear_algebra_library_type = ceres::EIGEN_SPARSE;
    solverOptions.num_threads = 1;
    solverOptions.logging_type = ceres::SILENT;
    solverOptions.minimizer_progress_to_stdout = false;
    solverOptions.max_num_iterations = options.maxIterations;
    solverOptions.function_tolerance = 1e-12;
    solverOptions.gradient_tolerance = 1e-12;
    solverOptions.parameter_tolerance = 1e-10;
    return solverOptions;
}

void solve(const std::vector<Observation> &rows, const std::array<double, kGroups> &anchor,
           const FitOptions &options, const Weights &weights, Solution &x)
{
    ceres::Problem::Options problemOptions;
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::unique_ptr<ceres::LossFunction> loss;
    if (options.loss == Loss::Huber)
        loss = std::make_unique<ceres::HuberLoss>(options.huberDelta);
    // In this order: the blocks' order is the Jacobian's, and so the sums' order.
    addRows(problem, rows, options, loss.get(), x);
    addGroupPrior(problem, anchor, weights, x);
    if (options.model == Model::Electrostatic)
        addElectrostaticPriors(problem, options, weights, x);
    if (options.model != Model::Nine)
        addOffsetPriors(problem, weights, x);

    ceres::Solver::Options solverOptions = solverOptionsFor(options);
    StopCallback stopCallback(options.stop);
    if (options.stop)
        solverOptions.callbacks.push_back(&stopCallback);
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions, &problem, &summary);
    x.converged = summary.termination_type == ceres::CONVERGENCE;
    x.iterations += static_cast<int>(summary.iterations.size());
    x.summary = summary.BriefReport();
}

// 1.4826 times the median absolute deviation: the standard deviation for Gaussian noise,
// whatever a few gross errors do.
double robustNoise(const std::vector<Observation> &rows, const TerminalScale &scale)
{
    std::vector<double> e;
    e.reserve(rows.size());
    for (const Observation &row : rows)
        e.push_back(isoelectricPoint(scale, row.peptide) - row.measured);
    const auto median = [](std::vector<double> &v) {
        const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        return *mid;
    };
    const double centre = median(e);
    for (double &x : e)
        x = std::fabs(x - centre);
    return 1.4826 * median(e);
}

} // namespace

FitResult fitScale(const std::vector<Observation> &rows, const TerminalScale &start,
                   const FitOptions &options)
{
    const TerminalScale from = boundedStart(start, options.model);
    Solution x;
    x.group = from.pk;
    x.electrostatic = options.model == Model::Electrostatic;
    for (int l = 0; l < kLetterCount; ++l) {
        x.nOffset[l] = from.nTermFor(l) - x.group[kNTerm];
        x.cOffset[l] = from.cTermFor(l) - x.group[kCTerm];
    }
    // The first run assumes noise as large as the offsets' spread; the second knows better.
    constexpr double kFirstNoise = kOffsetSpread;
    const auto weightsFor = [&](double noise) {
        Weights w;
        w.penalty = options.penalty >= 0.0 ? options.penalty
                                           : (noise / kOffsetSpread) * (noise / kOffsetSpread);
        w.anchor = (noise / kGroupSpread) * (noise / kGroupSpread);
        w.coupling = (noise / kCouplingSpread) * (noise / kCouplingSpread);
        w.map = (noise / kMapSpread) * (noise / kMapSpread);
        w.bend = (noise / kMapBendSpread) * (noise / kMapBendSpread);
        w.shift = options.shiftPenalty >= 0.0 ? options.shiftPenalty
                                              : (noise / kShiftSpread) * (noise / kShiftSpread);
        return w;
    };
    solve(rows, from.pk, options, weightsFor(kFirstNoise), x);
    // Below 0.01 pH no measurement is that good; the floor keeps the priors alive.
    const double noise = std::max(0.01, robustNoise(rows, x.scale()));
    const Weights weights = weightsFor(noise);
    solve(rows, from.pk, options, weights, x);

    FitResult result;
    result.scale = x.scale();
    result.noise = noise;
    result.penalty = weights.penalty;
    result.shiftPenalty =
        options.model == Model::Electrostatic && options.shifts ? weights.shift : 0.0;
    result.iterations = x.iterations;
    result.converged = x.converged;
    result.summary = x.summary;
    return result;
}

} // namespace velmora::fit
