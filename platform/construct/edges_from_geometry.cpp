/*
 * Builds a free-standing edge from a curve: the range is checked, the ends are evaluated, then the
 * vertices and the edge are made inside api_frame. The caller's pointer is set only after the
 * frame reports success, so a failure leaves it null.
 */
#include "platform/construct/edges_from_geometry.hpp"

#include <cmath>

#include "platform/base/interval.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

outcome api_make_edge_from_curve(const curve& c, EDGE*& edge, const QOR::interval* range) {
    edge = nullptr;
    EDGE* made = nullptr;
    outcome result = api_frame(bb_type::api, [&] {
        const QOR::interval r = range != nullptr ? *range : c.param_range();
        if (r.empty() || !std::isfinite(r.start_pt()) || !std::isfinite(r.end_pt()) ||
            r.length() <= 0.0) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_make_edge_from_curve",
                            "the curve has no bounded range");
        }
        const QOR::position start = c.eval_position(r.start_pt());
        const QOR::position end = c.eval_position(r.end_pt());
        auto* first = new VERTEX(new APOINT(start));
        // Closure is judged by the distance between the end points. A circle over its full turn
        // ends where it began and gets one vertex; half of it gets two.
        VERTEX* last =
            (end - start).len() <= QOR::get_resabs() ? first : new VERTEX(new APOINT(end));
        made = new EDGE(first, last, make_curve(c), FORWARD, cvty_unknown, &r);
    });
    if (result.ok()) {
        edge = made;
    }
    return result;
}
