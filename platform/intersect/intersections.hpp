#pragma once
// Surface-surface and curve-curve intersections of geometry values.
//
// Results are singly linked lists of heap nodes owned by the caller, who
// frees them node by node (delete, or the sweep functions below); a node
// owns its curve. Both intersections may raise an "intersect/intersectors"
// error (or a geometry error for a value without spline data); callers run
// them in a nested trial frame, where a failure leaves no result.
//
// Box clipping: only the parts of the result that lie in the box widened by
// the tolerance are kept; a curve that only touches the box is kept. A void
// or unset box means no clipping, which is only allowed where the result is
// bounded anyway (unbounded results without a box raise INVALID_ARGUMENT).
//
// Result kinds: where the exact answer is a line or a circle or ellipse the
// result is a straight or an ellipse value (limited to the clipped range);
// every other branch is an intcurve on both support surfaces (int_int_cur)
// whose spline covers only the clipped part, so that unlimiting it does not
// bring back what lay outside the box. Pieces of one branch that the engine
// answers separately (arcs of one ellipse, halves of a hyperbola branch, a
// closed loop cut at its seam) come back as one curve per connected part.
//
// Order: surface-surface curves come in increasing order of the lowest
// corner of their clipped box (x, then y, then z); curve-curve hits in
// increasing parameter on the first curve. The same input always gives the
// same order.

#include "platform/base/box.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/vector_types.hpp"

class curve;
class surface;

struct intersect_options {
    // The distance below which points coincide; <= 0 means resabs.
    double tolerance = -1.0;
    // The first switch: keep the lines along which the surfaces only touch
    // (a plane on a cylinder, two cylinders side by side), as geometry
    // building needs for tangent faces. Clear, only crossings are kept.
    // Found by the closed forms; the engine reports what it finds either way.
    bool first_switch = false;
    // Intcurve results carry pcurves on both support surfaces, fitted within
    // resfit. Costly: ask only when they will be used.
    bool want_pcurves = false;
};

struct surf_surf_int : public QOR::QOR_heap {
    surf_surf_int() = default;
    surf_surf_int(const surf_surf_int&) = delete;
    surf_surf_int& operator=(const surf_surf_int&) = delete;
    ~surf_surf_int();

    surf_surf_int* next = nullptr;
    // Owned by the node; null only for a node made empty by the caller.
    curve* cur = nullptr;
};

// The kinds of contact of a curve-curve hit.
enum class curve_curve_rel { crossing = 0, tangent = 1 };

struct curve_curve_int : public QOR::QOR_heap {
    curve_curve_int* next = nullptr;
    QOR::position int_point;
    double param1 = 0.0;
    double param2 = 0.0;
    curve_curve_rel relation = curve_curve_rel::crossing;
};

// Frees every node of the list and sets the head to null.
void sweep_surf_surf_ints(surf_surf_int*& list);
void sweep_curve_curve_ints(curve_curve_int*& list);
int count_surf_surf_ints(const surf_surf_int* list);
int count_curve_curve_ints(const curve_curve_int* list);

// The curves along which s1 and s2 meet inside the box. Null when they do
// not meet there.
surf_surf_int* int_surf_surf(const surface& s1, const surface& s2, const QOR::box& region,
                             const intersect_options& options = {});

// The points where c1 and c2 meet within the tolerance inside the box, over
// their parameter ranges. Coincident stretches give no isolated hits, only
// their end points where an end of one curve lies on the other. A tangent
// contact gives one hit, where the curves come closest.
curve_curve_int* int_cur_cur(const curve& c1, const curve& c2, const QOR::box& region,
                             const intersect_options& options = {});
