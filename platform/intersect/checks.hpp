#pragma once
// Curve and surface checks on geometry values, and the check statuses they
// report.
//
// A check is asked for a list of statuses and answers the ones it found
// among them; a status that was not asked for is never looked for. The
// lists are values owned by whoever holds them.

#include "platform/base/containers.hpp"
#include "platform/base/interval.hpp"

class curve;
class surface;

// The statuses. Their meanings are this layer's; the numbers are fixed
// because callers and the entity checker's id map use them.
enum check_status : int {
    check_self_intersects = 0,          // the curve crosses or runs over itself
    check_no_spline_data = 1,           // a spline kind without its spline
    check_coincident_ctrlpts = 2,       // consecutive control points coincide
    check_degenerate = 3,               // the curve collapses to a point
    check_bad_par_intcurve = 4,         // a parameter-line curve off its surface
    check_bad_closure = 5,              // closed or periodic but the ends part
    check_close_knots = 6,              // distinct knots closer than 1e-4 apart in use
    check_bad_range = 7,                // the limit leaves the spline's range
    check_surface_degenerate = 8,       // a surface whose partials collapse inside
    check_surface_self_intersects = 9,  // reserved: surface self-intersection
    check_irregular = 10,               // the derivative vanishes inside (a cusp)
    check_not_g1 = 11,                  // the tangent (normal) direction jumps
    check_bad_tolerance = 14,           // reserved for the entity checker
    check_edge_off_face = 24,           // reserved for the entity checker
    check_vertex_off_edge = 25,         // reserved for the entity checker
    check_pcurve_off_edge = 27,         // reserved for the entity checker
    check_bad_weights = 50,             // a rational spline with a weight <= 0
    check_bad_degree = 51,              // degree below 1
    check_knot_mult_too_high = 52,      // an interior knot above the degree
    check_too_few_ctrlpts = 53,         // fewer control points than degree + 1
    check_not_c1 = 54,                  // reserved: parametric C1 break
    check_not_c2 = 55,                  // reserved: parametric C2 break
    check_bad_knot_order = 56,          // knots decrease
    check_huge_extent = 57,             // control points beyond 1e7 from the origin
    check_short_end_leg = 58,           // a first or last control leg below resabs
};

// An ordered list of statuses without repeats.
class check_status_list {
  public:
    check_status_list() = default;
    check_status_list(std::initializer_list<check_status> statuses);
    // Adds a status once; answers the list for chaining.
    check_status_list* add_error(check_status status);
    bool contains(check_status status) const;
    bool empty() const { return statuses_.empty(); }
    int count() const { return static_cast<int>(statuses_.size()); }
    check_status status(int i) const { return statuses_[static_cast<std::size_t>(i)]; }

  private:
    qstd::qor_vector<check_status> statuses_;
};

// The statuses of `requested` that the curve shows; empty means the curve
// passes. Straights and ellipses always pass. Never raises for a bad curve:
// one whose examination raises an ordinary error shows every requested
// status (interrupts still pass).
check_status_list strict_cu_check(const curve& c, const check_status_list& requested);

// Whether c1 over range1 and c2 over range2 agree within tol: samples of
// each are projected onto the other (kept within the other's range). gap
// and deviation are both set to the largest such distance, on a pass as on
// a failure. The trailing arguments are accepted for callers that pass
// them and change nothing.
bool check_gap(const curve& c1, const curve& c2, const QOR::interval& range1,
               const QOR::interval& range2, double tol, double& gap, double& deviation, int = 0,
               bool = false);

// The statuses of `requested` that the surface shows. Status 11: the normal
// turns across a parameter line by an angle whose square exceeds tol (so
// 1e-12 finds any real crease, and (pi/4)^2 only creases above 45
// degrees). Status 8: the partial derivatives collapse away from a flagged
// pole. Status 1: a spline without data.
check_status_list zk_sf_check(const surface& s, const check_status_list& requested, double tol);

// The parameter values in direction 0 (u) or 1 (v) across which the
// surface's normal turns by more than `angle_tol` radians, in increasing
// order; answers their count.
int get_surface_normal_discs(const surface& s, int direction, double angle_tol,
                             qstd::qor_vector<double>& values);
