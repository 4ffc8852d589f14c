#pragma once
// Spline data: opaque bs2 and bs3 splines, their array form and ownership.
//
// A function that makes a spline returns a new object owned by the caller,
// who frees it with the matching delete (bs2_curve_delete, bs3_curve_delete,
// bs3_surface_delete) or hands it to an owner below. Every function may raise
// a kernel error of the module "geom/values"; none returns its input pointer
// as a new result.
//
// Array form (what a saver writes and a restorer gives back):
// - one full knot array per direction, (control points + degree + 1) values;
// - surface control points u-major: point (iu, iv) at iu * num_v + iv;
// - weights in the same order when rational, empty otherwise;
// - per direction a degree, a rational flag, a form and a pole flag.
// A periodic spline is written unwrapped: its first `degree` control points
// (and weights) are repeated at the end and the knots run on periodically,
// so the counts above hold for every form.

#include <memory>

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"

struct bs2_curve_def;
struct bs3_curve_def;
struct bs3_surf_def;

using bs2_curve = bs2_curve_def*;
using bs3_curve = bs3_curve_def*;
using bs3_surface = bs3_surf_def*;

// Form codes of the array form.
namespace bs3_form {
inline constexpr int open = 0;
inline constexpr int closed = 1;
inline constexpr int periodic = 2;
}  // namespace bs3_form

// Pole flags of a surface direction: which boundary in that direction
// collapses to a point. Read and written back unchanged.
namespace bs3_pole {
inline constexpr int none = 0;
inline constexpr int low = 1;
inline constexpr int high = 2;
inline constexpr int both = 3;
}  // namespace bs3_pole

// The one knot tolerance of the spline functions: two knots closer than this
// are one knot. Kept far below 1e-4 so that close-knot checks can report gaps
// between it and 1e-4.
inline constexpr double spline_knot_tolerance = 1e-10;

// Start and stop of the spline component; both answer 1 on success and may
// be called again after a stop.
int initialize_spline();
int terminate_spline();

struct bs2_curve_array {
    int degree = 0;
    bool rational = false;
    int form = bs3_form::open;
    qstd::qor_vector<QOR::par_pos> ctrlpts;
    qstd::qor_vector<double> weights;
    qstd::qor_vector<double> knots;
};

struct bs3_curve_array {
    int degree = 0;
    bool rational = false;
    int form = bs3_form::open;
    qstd::qor_vector<QOR::position> ctrlpts;
    qstd::qor_vector<double> weights;
    qstd::qor_vector<double> knots;
};

struct bs3_surface_array {
    int degree_u = 0;
    int degree_v = 0;
    bool rational_u = false;
    bool rational_v = false;
    int form_u = bs3_form::open;
    int form_v = bs3_form::open;
    int pole_u = bs3_pole::none;
    int pole_v = bs3_pole::none;
    int num_u = 0;
    int num_v = 0;
    qstd::qor_vector<QOR::position> ctrlpts;  // u-major
    qstd::qor_vector<double> weights;         // u-major, empty when not rational
    qstd::qor_vector<double> knots_u;
    qstd::qor_vector<double> knots_v;
};

void bs2_curve_delete(bs2_curve& bs);
void bs3_curve_delete(bs3_curve& bs);
void bs3_surface_delete(bs3_surface& bs);

// Owners for code with early exits.
struct bs2_curve_deleter {
    void operator()(bs2_curve bs) const { bs2_curve_delete(bs); }
};
struct bs3_curve_deleter {
    void operator()(bs3_curve bs) const { bs3_curve_delete(bs); }
};
struct bs3_surface_deleter {
    void operator()(bs3_surface bs) const { bs3_surface_delete(bs); }
};
using bs2_curve_owner = std::unique_ptr<bs2_curve_def, bs2_curve_deleter>;
using bs3_curve_owner = std::unique_ptr<bs3_curve_def, bs3_curve_deleter>;
using bs3_surface_owner = std::unique_ptr<bs3_surf_def, bs3_surface_deleter>;
