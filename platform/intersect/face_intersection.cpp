// Face-face intersection: the surfaces' intersection curves inside the
// faces' common box, kept where they lie within both faces, as a new wire
// body.

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/face_classify_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// Points along each intersection curve at which it is classified in both
// faces; a piece shorter than one step between them can be missed.
constexpr int piece_samples = 64;

struct surf_surf_list {
    surf_surf_int* head = nullptr;
    ~surf_surf_list() { sweep_surf_surf_ints(head); }
};

const surface& surface_of(FACE* f) {
    const SURFACE* s = f->geometry();
    if (s == nullptr || !s->has_equation()) {
        intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "api_fafa_int",
                        "a face without a surface");
    }
    return s->equation();
}

// The parameter ranges of the curve where it lies on both faces; the ends
// of each range are found by bisection between the samples that straddle
// them.
std::vector<QOR::interval> pieces_on_faces(const curve& c, const TopoDS_Face& a,
                                           const TopoDS_Face& b, double tol) {
    auto on_both = [&](double t) {
        const QOR::position p = c.eval_position(t);
        return intersect_internal::point_on_face(a, p, tol) &&
               intersect_internal::point_on_face(b, p, tol);
    };
    // The boundary between `inside` (on both) and `outside` (not).
    auto boundary = [&](double inside, double outside) {
        for (int i = 0; i < 50 && std::abs(outside - inside) > 0.1 * tol; ++i) {
            const double mid = 0.5 * (inside + outside);
            (on_both(mid) ? inside : outside) = mid;
        }
        return inside;
    };
    std::vector<QOR::interval> pieces;
    const QOR::interval r = c.param_range();
    double run_start = 0.0;
    double previous = r.start_pt();
    bool previous_on = false;
    for (int i = 0; i <= piece_samples; ++i) {
        const double t = r.start_pt() + r.length() * i / piece_samples;
        const bool on = on_both(t);
        if (on && !previous_on) {
            run_start = i == 0 ? t : boundary(t, previous);
        } else if (!on && previous_on) {
            const double run_end = boundary(previous, t);
            if (run_end - run_start > tol) {
                pieces.emplace_back(run_start, run_end);
            }
        }
        previous = t;
        previous_on = on;
    }
    if (previous_on && r.end_pt() - run_start > tol) {
        pieces.emplace_back(run_start, r.end_pt());
    }
    return pieces;
}

WIRE* wire_of_piece(const curve& c, const QOR::interval& range) {
    std::unique_ptr<curve> piece(c.subset(range));
    auto* start = new VERTEX(new APOINT(c.eval_position(range.start_pt())));
    auto* end = new VERTEX(new APOINT(c.eval_position(range.end_pt())));
    auto* edge = new EDGE(start, end, make_curve(*piece), FORWARD, cvty_unknown, &range);
    return new WIRE(new COEDGE(edge, FORWARD, nullptr, nullptr));
}

}  // namespace

outcome api_fafa_int(FACE* f1, FACE* f2, BODY*& intersection) {
    intersection = nullptr;
    return api_frame(bb_type::api, [&] {
        if (f1 == nullptr || f2 == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_fafa_int", "two faces needed");
        }
        const double tol = QOR::get_resabs();
        const QOR::box common = get_face_box(f1).widened(tol) & get_face_box(f2).widened(tol);
        if (common.empty()) {
            return;
        }
        surf_surf_list curves;
        curves.head = int_surf_surf(surface_of(f1), surface_of(f2), common);
        intersect_internal::shape_bridge bridge;
        const TopoDS_Face a = bridge.face_shape(f1);
        const TopoDS_Face b = bridge.face_shape(f2);
        WIRE* wires = nullptr;
        WIRE* last = nullptr;
        for (surf_surf_int* node = curves.head; node != nullptr; node = node->next) {
            if (node->cur == nullptr) {
                continue;
            }
            const std::vector<QOR::interval> pieces = intersect_guarded(
                "api_fafa_int", [&] { return pieces_on_faces(*node->cur, a, b, tol); });
            for (const QOR::interval& range : pieces) {
                WIRE* w = wire_of_piece(*node->cur, range);
                if (last == nullptr) {
                    wires = w;
                } else {
                    last->set_next(w);
                }
                last = w;
            }
        }
        if (wires == nullptr) {
            return;
        }
        intersection = new BODY;
        intersection->set_wire(wires);
        for (WIRE* w = wires; w != nullptr; w = w->next()) {
            w->set_body(intersection);
        }
    });
}
