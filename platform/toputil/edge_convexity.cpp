/*
 * Classifies an edge by comparing the face normals on its two sides at one sample point, and
 * stores the code where it differs. Normals that are clearly apart decide by the sign of a triple
 * product; nearly equal ones need a probe of the second face's surface. An edge that cannot be
 * classified yields cvty_unknown, which the API operation never writes.
 */
#include "platform/toputil/edge_convexity.hpp"

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

constexpr double default_angle_tol = 1e-6;

// The probe point is p moved a short step into the second face and dropped onto its surface; its
// height along n1 tells which way that surface bends. On a surface of radius R the height is about
// step * step / (2R), so the flat limit corresponds to R = 500 whatever the step. With edge length
// 10 and the relative step in force, step is 0.01 and flat is 1e-7; R = 10 bending down gives
// about -5e-6, tangent convex.
EDGE_cvty tangent_kind(EDGE* edge, COEDGE* second, double edge_t, const QOR::position& p,
                       const QOR::vector& n1) {
    FACE* f2 = coedge_face(second);
    // A reversed coedge runs against the edge, so its parameter is the negated edge parameter.
    const double coedge_t = second->sense() == FORWARD ? edge_t : -edge_t;
    const QOR::unit_vector into = coedge_in_dir(second, coedge_t);
    const double step = std::max(1e-3 * edge_length(edge), 100.0 * QOR::get_resabs());
    const QOR::position probe = f2->geometry()->equation().point_perp(p + step * into);
    const double height = QOR::dot(probe - p, n1);
    const double flat = 1e-3 * step * step;
    if (height < -flat) {
        return cvty_tangent_convex;
    }
    return height > flat ? cvty_tangent_concave : cvty_tangent_inflect;
}

EDGE_cvty classify_at(EDGE* edge, COEDGE* first, COEDGE* second, double t, double angle_tol) {
    const QOR::position p = edge_param_pos(edge, t);
    const QOR::vector n1 = face_normal_at(coedge_face(first), p);
    const QOR::vector n2 = face_normal_at(coedge_face(second), p);
    QOR::vector d = edge_param_dir(edge, t);
    if (first->sense() == REVERSED) {
        d = -d;
    }
    const QOR::vector axis = QOR::cross(n1, n2);
    const double sine = std::sqrt(QOR::dot(axis, axis));
    // The sine is also small for opposite normals, so the dot product must be positive before the
    // faces count as tangent.
    if (sine <= angle_tol && QOR::dot(n1, n2) > 0.0) {
        return tangent_kind(edge, second, t, p, n1);
    }
    // For a cube's top face n1 = (0,0,1), side face n2 = (1,0,0) and d = (0,1,0), the cross
    // product is (0,1,0) and the result 1, so convex. Zero counts as convex too.
    return QOR::dot(axis, d) >= 0.0 ? cvty_convex : cvty_concave;
}

}  // namespace

EDGE_cvty compute_edge_convexity(EDGE* edge, double angle_tol) {
    if (edge == nullptr || edge->coedge_count() != 2 || !edge_has_evaluable_geometry(edge)) {
        return cvty_unknown;
    }
    COEDGE* first = edge->coedge();
    COEDGE* second = first->partner_or_null();
    if (second == nullptr) {
        return cvty_unknown;
    }
    const double tol = angle_tol > 0.0 ? angle_tol : default_angle_tol;
    const std::vector<double> params = edge_sample_params(edge, 2);
    return classify_at(edge, first, second, params[1], tol);
}

outcome api_fix_edge_convexity(ENTITY* entity, double angle_tol, ENTITY_LIST* out,
                               ENTITY_LIST* edges, double, int, int, double, double) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "api_fix_edge_convexity");
        const ENTITY_LIST work = edges_to_examine(entity, edges);
        for (int i = 0; i < work.count(); ++i) {
            if (!is_EDGE(work[i]) || work[i]->is_lost()) {
                continue;
            }
            auto* edge = static_cast<EDGE*>(work[i]);
            const EDGE_cvty code = compute_edge_convexity(edge, angle_tol);
            // Only a known and different code is written, so `out` receives just the edges that
            // really changed.
            if (code != cvty_unknown && code != edge->get_convexity()) {
                edge->set_convexity(code);
                if (out != nullptr) {
                    out->add(edge);
                }
            }
        }
    });
}
