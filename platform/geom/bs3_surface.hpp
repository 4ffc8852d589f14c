#pragma once
// bs3 surfaces: B-spline surfaces behind an opaque handle. Ownership as in
// spline_types.hpp. Control points and weights are u-major.

#include "platform/base/box.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

// -------- evaluation and projection --------

QOR::position bs3_surface_position(const QOR::par_pos& uv, const bs3_surf_def* bs);
// The point and, when asked, the first (Su, Sv) and second (Suu, Suv, Svv)
// partial derivatives.
void bs3_surface_eval(const QOR::par_pos& uv, const bs3_surf_def* bs, QOR::position& pos,
                      QOR::vector* first = nullptr, QOR::vector* second = nullptr);
// Su x Sv normalised; the zero vector where it vanishes.
QOR::unit_vector bs3_surface_normal(const QOR::par_pos& uv, const bs3_surf_def* bs);
// The principal curvatures (k1 >= k2 for the normal Su x Sv) and directions.
void bs3_surface_prin_curv(const QOR::par_pos& uv, const bs3_surf_def* bs, QOR::unit_vector& dir1,
                           double& k1, QOR::unit_vector& dir2, double& k2);

// The foot of p: with a guess a local Newton iteration from it, falling back
// to a sampled global search only when the iteration fails; without a guess
// the global search.
void bs3_surface_perp(const QOR::position& p, const bs3_surf_def* bs, QOR::position* foot = nullptr,
                      QOR::unit_vector* normal = nullptr, const QOR::par_pos* guess = nullptr,
                      QOR::par_pos* actual = nullptr);
QOR::par_pos bs3_surface_invert(const QOR::position& p, const bs3_surf_def* bs,
                                const QOR::par_pos* guess = nullptr);

// -------- queries --------

QOR::interval bs3_surface_range_u(const bs3_surf_def* bs);
QOR::interval bs3_surface_range_v(const bs3_surf_def* bs);
QOR::par_box bs3_surface_range(const bs3_surf_def* bs);
// The box of the control net (which holds the surface), widened by tol.
QOR::box bs3_surface_box(const bs3_surf_def* bs, double tol = 0.0);
bool bs3_surface_closed_u(const bs3_surf_def* bs);
bool bs3_surface_closed_v(const bs3_surf_def* bs);
bool bs3_surface_periodic_u(const bs3_surf_def* bs);
bool bs3_surface_periodic_v(const bs3_surf_def* bs);
bool bs3_surface_rational_u(const bs3_surf_def* bs);
bool bs3_surface_rational_v(const bs3_surf_def* bs);
int bs3_surface_degree_u(const bs3_surf_def* bs);
int bs3_surface_degree_v(const bs3_surf_def* bs);
int bs3_surface_form_u(const bs3_surf_def* bs);
int bs3_surface_form_v(const bs3_surf_def* bs);
int bs3_surface_pole_u(const bs3_surf_def* bs);
int bs3_surface_pole_v(const bs3_surf_def* bs);
// Control points in the array form (periodic directions unwrapped).
int bs3_surface_ncu(const bs3_surf_def* bs);
int bs3_surface_ncv(const bs3_surf_def* bs);
// A u-major array of nu * nv points, owned by the caller.
qstd::qor_vector<QOR::position> bs3_surface_control_points(const bs3_surf_def* bs, int& nu,
                                                           int& nv);
bs3_surface_array bs3_surface_to_array(const bs3_surf_def* bs);
qstd::qor_vector<double> bs3_surface_knots_u(const bs3_surf_def* bs);
qstd::qor_vector<double> bs3_surface_knots_v(const bs3_surf_def* bs);
double bs3_surface_knottol();

// -------- building --------

// From the array form; knot_tol <= 0 means bs3_surface_knottol(), lowered
// below the closest pair of distinct knots so that none are joined.
bs3_surface bs3_surface_from_ctrlpts(const bs3_surface_array& a, double point_tol = 0.0,
                                     double knot_tol = -1.0);
// A copy; null when there is nothing to copy.
bs3_surface bs3_surface_copy(const bs3_surf_def* bs);

// -------- editing --------

// Inserts the knot (direction 0 u, 1 v) in place. Answers false, without
// raising, when the value lies outside the knot range or the insertion fails.
bool bs3_surface_add_knot(bs3_surface bs, double value, int mult, int dir, double tol);
// A new surface over the part of the range inside `range`; null on failure.
bs3_surface bs3_surface_subset(const bs3_surf_def* bs, const QOR::par_box& range, double fit = 0.0,
                               double* actual_fit = nullptr, bool keep_u = true,
                               bool keep_v = true);
// Splits at u: answers the part below u as a new surface and leaves the part
// above in bs; both keep their parameter values. A periodic direction is
// first opened over its one period. Raises when u is not strictly inside.
bs3_surface bs3_surface_split_u(bs3_surface bs, double u, bool keep_params = true,
                                bool check = true);
bs3_surface bs3_surface_split_v(bs3_surface bs, double v, bool keep_params = true,
                                bool check = true);
// Joins `piece` after bs in u (v), in place, when bs's high u (v) boundary
// meets piece's low one; piece is unchanged. Answers false when they do not
// meet.
bool bs3_surface_join_u(bs3_surface bs, const bs3_surf_def* piece);
bool bs3_surface_join_v(bs3_surface bs, const bs3_surf_def* piece);
// Makes a closed direction periodic; answers false when it cannot.
bool bs3_surface_set_periodic_u(bs3_surface bs);
bool bs3_surface_set_periodic_v(bs3_surface bs);
void bs3_surface_transform(bs3_surface bs, const QOR::transf& t);
// Same shape and parametrisation within tol (sampled).
bool bs3_surface_same(const bs3_surf_def* a, const bs3_surf_def* b, double tol);

// -------- checks --------

// Finds nearly irregular regions of a surface. check answers the number of
// regions found; a surface whose first partials never collapse except at
// flagged poles has none.
class bs3_surface_fix {
  public:
    explicit bs3_surface_fix(const bs3_surf_def* bs) : surface_(bs) {}
    int check(double tol);
    int get_regions() const { return regions_; }

  private:
    const bs3_surf_def* surface_;
    int regions_ = 0;
};
