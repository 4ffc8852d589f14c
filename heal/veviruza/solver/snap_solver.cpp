/*
 * Opens a working record with settings taken from a body's aggregate and merges what changed back
 * when the record is destroyed; it also composes and inverts surface motions. The constructor
 * fills the fields and then takes a snapshot, and write_back compares against that snapshot to
 * find what to merge. Both walk the integers through one ordered table of pointers, so a field's
 * position ties together its value, its snapshot and its merging rule.
 */
#include "heal/veviruza/solver/snap_solver.hpp"

#include <algorithm>
#include <array>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "platform/base/tolerances.hpp"

// -------- ZM_Trans --------

ZM_Trans::ZM_Trans(const QOR::transf& transform, double minor_scale, double major_scale)
    : transform_(transform), minor_scale_(minor_scale), major_scale_(major_scale) {}

namespace {
double reciprocal_or_zero(double s) {
    return s == 0.0 ? 0.0 : 1.0 / s;
}
}  // namespace

ZM_Trans ZM_Trans::inverse() const {
    return {transform_.inverse(), reciprocal_or_zero(minor_scale_),
            reciprocal_or_zero(major_scale_)};
}

ZM_Trans operator*(const ZM_Trans& a, const ZM_Trans& b) {
    return {a.transform_ * b.transform_, a.minor_scale_ * b.minor_scale_,
            a.major_scale_ * b.major_scale_};
}

ZM_Trans operator*(const ZM_Trans& a, const ZM_Trans* b) {
    return b == nullptr ? a : a * *b;
}

// -------- the context --------

namespace {

// The eleven solver integers of a context or of the aggregate, which name
// them alike, in the aggregate's order.
template <class Record>
std::array<int*, 11> solver_ints(Record& r) {
    // The order matters beyond this table: is_counter marks positions 2 to 6 as counts, so a field
    // added or moved here needs the same change there and in the snapshot's array size.
    return {&r.do_check_snapping,
            &r.do_tangent_snapping,
            &r.vertex_count,
            &r.spare_count,
            &r.check_flag_count,
            &r.coincident_count,
            &r.check_count,
            &r.stage,
            &r.degree,
            &r.spare_flag,
            &r.uv_surface_moved};
}

template <class Record>
std::array<double*, 3> same_tols(Record& r) {
    return {&r.same_scale_tol, &r.same_angle_tol, &r.same_point_tol};
}

// The integers that count: they are written back as what this context
// added, so that a context ending inside another keeps its counts.
constexpr std::array<bool, 11> is_counter = {false, false, true,  true,  true, true,
                                             true,  false, false, false, false};

}  // namespace

ZM_Snap_Solver::ZM_Snap_Solver(BODY* b) : body(b) {
    same_scale_tol = QOR::get_resmch() / 10;
    same_angle_tol = QOR::get_resnor() / 10;
    same_point_tol = QOR::get_resabs() / 10;
    if (const ATTRIB_ZM_AGGR_ANALYTIC* aggregate = find_aggr_analytic(body)) {
        // A local copy is taken because solver_ints hands out pointers to non-const integers.
        zm_analytic_solver_globals g = aggregate->solver_globals();
        const auto from = solver_ints(g);
        const auto to = solver_ints(*this);
        for (std::size_t i = 0; i < from.size(); ++i) {
            *to[i] = *from[i];
        }
        same_scale_tol = g.same_scale_tol;
        same_angle_tol = g.same_angle_tol;
        same_point_tol = g.same_point_tol;
        max_angle = aggregate->get_rot_tol();
        max_scale = g.max_scale;
        max_move = g.max_move;
        do_analytic = aggregate->do_analytic();
        tol = aggregate->tol();
        do_unstable = aggregate->do_unstable();
    }
    // The snapshot follows the copying from the aggregate; taken earlier, it would make the
    // aggregate's own values look like changes of this context.
    const auto ints = solver_ints(*this);
    for (std::size_t i = 0; i < ints.size(); ++i) {
        copied_.ints[i] = *ints[i];
    }
    copied_.same_tols[0] = same_scale_tol;
    copied_.same_tols[1] = same_angle_tol;
    copied_.same_tols[2] = same_point_tol;
    copied_.do_analytic = do_analytic;
    copied_.do_unstable = do_unstable;
}

ZM_Snap_Solver::~ZM_Snap_Solver() {
    try {
        write_back();
    } catch (...) {
        // A destructor that may run while an error unwinds must not raise;
        // the enclosing operation's roll-back settles the aggregate then.
    }
}

void ZM_Snap_Solver::write_back() {
    // The aggregate is looked up again rather than remembered, so one that has gone since
    // construction is not touched.
    ATTRIB_ZM_AGGR_ANALYTIC* aggregate = find_aggr_analytic(body);
    if (aggregate == nullptr) {
        return;
    }
    const auto ints = solver_ints(*this);
    const auto tols = same_tols(*this);
    bool changed = do_analytic != copied_.do_analytic || do_unstable != copied_.do_unstable;
    for (std::size_t i = 0; i < ints.size(); ++i) {
        changed = changed || *ints[i] != copied_.ints[i];
    }
    for (std::size_t i = 0; i < tols.size(); ++i) {
        changed = changed || *tols[i] != copied_.same_tols[i];
    }
    // An unchanged context leaves the aggregate alone, not even backed up.
    if (!changed) {
        return;
    }
    zm_analytic_solver_globals& g = aggregate->solver_globals_for_change();
    const auto target = solver_ints(g);
    for (std::size_t i = 0; i < ints.size(); ++i) {
        // Suppose this context copied in 5 and counted to 7 while a nested one raised the
        // aggregate to 6: adding the difference 2 gives 8, where assigning 7 would lose the nested
        // count.
        if (is_counter[i]) {
            *target[i] += *ints[i] - copied_.ints[i];
        } else if (*ints[i] != copied_.ints[i]) {
            *target[i] = *ints[i];
        }
    }
    const auto target_tols = same_tols(g);
    for (std::size_t i = 0; i < tols.size(); ++i) {
        // Exact comparison is enough, as a threshold nobody assigned still equals its snapshot bit
        // for bit.
        if (*tols[i] != copied_.same_tols[i]) {
            *target_tols[i] = *tols[i];
        }
    }
    if (do_analytic != copied_.do_analytic) {
        aggregate->set_do_analytic(do_analytic);
    }
    if (do_unstable != copied_.do_unstable) {
        aggregate->set_do_unstable(do_unstable);
    }
}

void ZM_Snap_Solver::clamp_to_node_tol(double x) {
    if (x < 0.0) {
        return;
    }
    // Taking the minimum means a limit is never raised. With the default limits and x = 0.002,
    // max_angle drops to 0.0002, max_scale stays at 0.001, and max_move and tol drop to 0.002.
    max_angle = std::min(max_angle, x / 10);
    max_scale = std::min(max_scale, x);
    max_move = std::min(max_move, x);
    tol = std::min(tol, x);
}
