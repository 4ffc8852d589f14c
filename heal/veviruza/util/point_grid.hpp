// A hash grid of points by cube cells: points closer than one cell side in
// every coordinate fall into the same or neighbouring cells, so a search for
// the points near one visits a few cells instead of every point.

#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"

struct zm_grid_cell {
    std::int64_t i, j, k;
    bool operator==(const zm_grid_cell&) const = default;
};

struct zm_grid_cell_hash {
    std::size_t operator()(const zm_grid_cell& c) const {
        const auto mix = [](std::uint64_t h, std::int64_t v) {
            return (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ULL;
        };
        return static_cast<std::size_t>(mix(mix(mix(0xcbf29ce484222325ULL, c.i), c.j), c.k));
    }
};

class zm_point_grid {
  public:
    explicit zm_point_grid(double side) : side_(side) {}

    // False for a point too far out (or not a number) to be put in a cell.
    bool cell_of(const QOR::position& p, zm_grid_cell& cell) const {
        constexpr double limit = 1e15;
        const double c[3] = {p.x() / side_, p.y() / side_, p.z() / side_};
        for (double v : c) {
            if (!(std::fabs(v) < limit)) {
                return false;
            }
        }
        cell = {static_cast<std::int64_t>(std::floor(c[0])),
                static_cast<std::int64_t>(std::floor(c[1])),
                static_cast<std::int64_t>(std::floor(c[2]))};
        return true;
    }

    void add(const zm_grid_cell& cell, int index) { cells_[cell].push_back(index); }

    // Every index in the cell and its 26 neighbours.
    template <class Visit>
    void around(const zm_grid_cell& cell, Visit visit) const {
        for (std::int64_t di = -1; di <= 1; ++di) {
            for (std::int64_t dj = -1; dj <= 1; ++dj) {
                for (std::int64_t dk = -1; dk <= 1; ++dk) {
                    const auto it = cells_.find({cell.i + di, cell.j + dj, cell.k + dk});
                    if (it != cells_.end()) {
                        for (const int index : it->second) {
                            visit(index);
                        }
                    }
                }
            }
        }
    }

    // Every index in the cells that the cube of half side r around p meets:
    // all points within r of p in every coordinate, and a few more.
    template <class Visit>
    void within(const QOR::position& p, double r, Visit visit) const {
        zm_grid_cell low{};
        zm_grid_cell high{};
        if (!cell_of(p - QOR::vector(r, r, r), low) || !cell_of(p + QOR::vector(r, r, r), high)) {
            return;
        }
        for (std::int64_t i = low.i; i <= high.i; ++i) {
            for (std::int64_t j = low.j; j <= high.j; ++j) {
                for (std::int64_t k = low.k; k <= high.k; ++k) {
                    const auto it = cells_.find({i, j, k});
                    if (it != cells_.end()) {
                        for (const int index : it->second) {
                            visit(index);
                        }
                    }
                }
            }
        }
    }

  private:
    double side_;
    std::unordered_map<zm_grid_cell, qstd::qor_vector<int>, zm_grid_cell_hash> cells_;
};
