#pragma once
// Moving a parameter by whole periods: the one place that picks the branch
// of a periodic parameter, for the geometry values, the topology built on
// them and the checks made of both. A period that is not positive stands
// for a direction that is not periodic, which leaves the parameter as it is.

#include <cstddef>

#include "platform/base/function_ref.hpp"
#include "platform/base/vector_types.hpp"

class surface;

// t moved by whole periods to lie nearest `near`.
double nearest_branch(double t, double near, double period);

// t moved by whole periods into [low, low + period). Rounding may leave it
// at low + period itself; callers that must not see that end check for it.
double first_branch_from(double t, double low, double period);

// uv moved by whole periods, in each periodic direction of s, to lie
// nearest `near`.
QOR::par_pos nearest_branch_uv(const surface& s, const QOR::par_pos& uv, const QOR::par_pos& near);

// Whether a path in s's parameters from `start` to `end` goes round a
// periodic direction: `end` lies a whole period or more from `start`'s
// branch nearest it (a loop round a cylinder, which bounds nothing in a
// chart).
bool goes_round_a_period(const surface& s, const QOR::par_pos& start, const QOR::par_pos& end);

// The pieces of a closed ring of curves in a surface's parameters (a loop's
// pcurves), each moved by whole periods to start where its predecessor
// ends: a curve made on its own lies in the period its maker chose, and a
// ring that jumps by periods bounds nothing. A seam's two uses lie a period
// apart on purpose: seams stay. Where a parameter is free (at a pole, or
// where the surface collapses, as at a cone's apex) the next piece may
// rightly start elsewhere: a pole stays, and so does the piece after a
// pole or after such a point. The walk starts after the first seam, else
// after the first such break, else after the first piece.
struct period_ring {
    std::size_t size = 0;
    double period_u = 0.0;
    double period_v = 0.0;
    QOR::function_ref<bool(std::size_t)> seam;
    QOR::function_ref<bool(std::size_t)> pole;
    // Where the piece starts, or ends.
    QOR::function_ref<QOR::par_pos(std::size_t, bool at_start)> point;
    // The surface collapses at uv: one of its parameters is free there.
    QOR::function_ref<bool(const QOR::par_pos&)> collapses;
    QOR::function_ref<void(std::size_t, const QOR::par_vec&)> move;
};
void chain_by_periods(const period_ring& ring);
