// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::svg {

// Up to this many records the gel shows one point each, with its tooltip; past it a density
// map keeps the file small and the browser fast.
inline constexpr std::size_t kGelPointLimit = 5000;

// Where a run's records fall by isoelectric point and mass. It holds the points while they are
// few and then only counts per fine cell (1/20 pH by 1/100 decade of mass), so its memory is
// bounded by the cells, never by the input. Stretches of the input are accumulated apart and
// merged; the picture does not depend on who made which stretch or in what order they merge.
class GelAccumulator
{
public:
    struct Point {
        double isoelectricPoint;
        double mass;            // daltons
        std::uint32_t idOffset; // into the accumulator's ids
        std::uint32_t idLength;
    };
    // Of an id, only what a tooltip shows is kept, and a byte more to say there was more.
    static constexpr std::size_t kIdKept = 81;

    // Fine cells: pH 0 to 14, and log10 of the mass in daltons from 1 to 12, which holds
    // everything from water to INT_MAX residues of the heaviest kind.
    static constexpr int kColumnsPerPh = 20;
    static constexpr int kRowsPerDecade = 100;
    static constexpr int kColumns = 14 * kColumnsPerPh;
    static constexpr int kRows = 11 * kRowsPerDecade;
    static constexpr double kLowestDecade = 1.0;
    // An exact root may lie outside pH 0 to 14 (below with pK 0 groups, above for thousands of
    // arginines), never outside -112 to 126 where its search stops widening. Such cells are
    // rare and counted apart, so the grid every run fills stays the size of 0 to 14.
    static constexpr int kLowestColumn = -112 * kColumnsPerPh;
    static constexpr int kOuterColumns = 238 * kColumnsPerPh;

    // The points kept by all stretches of one run. Once they pass the limit the run is bound
    // to be a density map, so no stretch keeps ids any more, however many are under way.
    using PointBudget = std::atomic<std::uint64_t>;

    explicit GelAccumulator(std::size_t pointLimit = kGelPointLimit, PointBudget *budget = nullptr)
        : pointLimit_(pointLimit), budget_(budget)
    {
    }
    GelAccumulator(GelAccumulator &&) = default;
    GelAccumulator &operator=(GelAccumulator &&) = default;

    // A record whose pI or mass is NA (not finite) is counted and never placed.
    void add(std::string_view id, double isoelectricPoint, double mass);
    void merge(GelAccumulator &&other);

    std::uint64_t drawn() const { return drawn_; }
    std::uint64_t missing() const { return missing_; }
    // Counts per cell instead of points.
    bool dense() const { return dense_; }
    const std::vector<Point> &points() const { return points_; }
    std::string_view id(const Point &point) const
    {
        return std::string_view(ids_).substr(point.idOffset, point.idLength);
    }
    // Calls f(cell, count) for every cell with records; a cell may come more than once.
    template <typename F> void forEachCell(F f) const
    {
        // Only the rows between the lightest and the heaviest record can hold any.
        if (counts_)
            for (std::uint32_t cell = cellOf(0, lowMass_), end = cellOf(14, highMass_) + 1;
                 cell < end; ++cell)
                if (counts_[cell] != 0)
                    f(cell, counts_[cell]);
        for (const std::uint32_t cell : cells_)
            f(cell, std::uint64_t{1});
        for (const auto &[cell, n] : outside_)
            f(cell, n);
    }
    // A cell's key: row * kColumns + column within pH 0 to 14, past kColumns * kRows outside.
    static std::uint32_t cellOf(double isoelectricPoint, double mass);
    // Its row of mass, and its column of pH from pH 0 (negative below).
    static int rowOf(std::uint32_t cell)
    {
        return static_cast<int>(cell < kGridCells ? cell / kColumns
                                                  : (cell - kGridCells) / kOuterColumns);
    }
    static int columnOf(std::uint32_t cell)
    {
        return cell < kGridCells
                   ? static_cast<int>(cell % kColumns)
                   : static_cast<int>((cell - kGridCells) % kOuterColumns) + kLowestColumn;
    }

    // Extremes of the drawn records; meaningful when drawn() > 0.
    double lowestPoint() const { return lowPoint_; }
    double highestPoint() const { return highPoint_; }
    double lightest() const { return lowMass_; }
    double heaviest() const { return highMass_; }

private:
    static constexpr std::uint32_t kGridCells = kColumns * kRows;

    struct Free {
        void operator()(std::uint64_t *p) const;
    };

    void makeDense();
    void count(std::uint32_t cell, std::uint64_t n);
    void settle();

    std::size_t pointLimit_;
    PointBudget *budget_;
    std::uint64_t drawn_ = 0;
    std::uint64_t missing_ = 0;
    bool dense_ = false;
    std::vector<Point> points_;
    std::string ids_;
    // Cells of single records, cheap to add to; settled into the counts now and then.
    std::vector<std::uint32_t> cells_;
    // From calloc, so the rows no record reaches never take memory.
    std::unique_ptr<std::uint64_t[], Free> counts_;
    std::map<std::uint32_t, std::uint64_t> outside_; // cells outside pH 0 to 14
    double lowPoint_ = 0.0;
    double highPoint_ = 0.0;
    double lowMass_ = 0.0;
    double highMass_ = 0.0;
};

// A self-contained SVG of the accumulated records: x the isoelectric point, y the average mass on a
// log scale (kDa). Points (class "point", with a <title>) or density bins (class "bin", viridis,
// with their legend); the title names the input and the set, and a note (class "note") counts
// the records with NA, which are not drawn.
// With exact, pIs are given to that many decimals, as the table gives them.
std::string renderGel(const GelAccumulator &gel, std::string_view input, std::string_view set,
                      bool exact, int decimals = 4);

} // namespace velmora::svg
