// Which way an engine face runs: its normal (Su x Sv of the surface image)
// against ours, compared at a point of the face.

#include "platform/intersect/internal/shape_bridge_parts_impl.hpp"

#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/base/function_ref.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace intersect_internal::bridge {

namespace {

// Whether our normal points against Su x Sv at uv, on our own surface:
// where the image keeps our parameters, its Su x Sv is ours. Unknown where
// the partials are parallel (a pole, an apex).
std::optional<bool> normal_against_partials_at(const surface& s, const QOR::par_pos& uv) {
    QOR::position p;
    QOR::vector first[2];
    s.eval(uv, p, first);
    const QOR::vector n = QOR::cross(first[0], first[1]);
    if (n.len() <= 1e-9 * first[0].len() * first[1].len()) {
        return std::nullopt;
    }
    return QOR::dot(n, s.eval_normal(uv)) < 0.0;
}

// Whether the engine normal (Su x Sv of the image) points against our
// surface's normal at the point; unknown where either is not defined.
std::optional<bool> image_against_value_at(const Handle(Geom_Surface) & image, const surface& s,
                                           const QOR::par_pos& uv) {
    QOR::position p;
    s.eval(uv, p);
    const QOR::unit_vector ours = s.eval_normal(uv);
    GeomAPI_ProjectPointOnSurf projection(engine_point(p), image);
    if (projection.NbPoints() == 0) {
        intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                        "a surface point does not project onto the surface's image");
    }
    double u = 0.0;
    double v = 0.0;
    projection.LowerDistanceParameters(u, v);
    gp_Pnt q;
    gp_Vec du;
    gp_Vec dv;
    image->D1(u, v, q, du, dv);
    const gp_Vec n = du.Crossed(dv);
    if (n.Magnitude() <= 1e-9 * du.Magnitude() * dv.Magnitude()) {
        return std::nullopt;
    }
    return n.X() * ours.x() + n.Y() * ours.y() + n.Z() * ours.z() < 0.0;
}

// Offers points of the face, in our surface's parameters, to `take` until
// it accepts one, in the order they are trusted: points of stored pcurves
// (when asked for; only of those that fit their edges when `only_fitting`),
// the middles of the edges, and last the middle of the surface's range (off
// the poles of spheres and the apex of cones). Each point is found only
// when offered: the first nearly always does.
void offer_face_points(FACE* face, const surface& s, bool from_pcurves, bool only_fitting,
                       QOR::function_ref<bool(const QOR::par_pos&)> take) {
    for (int pass = from_pcurves ? 0 : 1; pass < 2; ++pass) {
        for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
            COEDGE* c = l->start();
            do {
                if (pass == 0) {
                    const pcurve* value = stored_pcurve_value(c);
                    if (value != nullptr && (!only_fitting || pcurve_fits(c, *value, s))) {
                        const QOR::interval r = coedge_range(c, *value);
                        if (take(value->eval_position(r.start_pt() + 0.37 * r.length()))) {
                            return;
                        }
                    }
                } else {
                    const EDGE* e = c->edge();
                    const CURVE* entity = e->geometry();
                    if (entity != nullptr && entity->has_equation() && finite(e->param_range())) {
                        const QOR::position p = entity->equation().eval_position(
                            curve_range_of(e, entity->equation()).mid_pt());
                        if (take(s.param(p))) {
                            return;
                        }
                    }
                }
                c = c->next();
            } while (c != nullptr && c != l->start());
        }
    }
    const QOR::par_box range = s.param_range();
    auto middle = [](const QOR::interval& r) {
        return finite(r) ? 0.5 * (r.start_pt() + r.end_pt()) : 0.0;
    };
    take(QOR::par_pos(middle(range.u_range()) + 0.1, middle(range.v_range()) + 0.1));
}

}  // namespace

// The same for the face. The two normals need not agree all over the
// surface (on the inner branch of a torus whose tube crosses its axis the
// engine's u direction turns round and ours does not), so they are compared
// at a point of the face, the first where both are defined.
bool image_against_face(const Handle(Geom_Surface) & image, const surface& s, FACE* face,
                        bool same_parameters, bool only_fitting_pcurves) {
    bool against = false;
    offer_face_points(face, s, same_parameters, only_fitting_pcurves, [&](const QOR::par_pos& uv) {
        const std::optional<bool> at = same_parameters ? normal_against_partials_at(s, uv)
                                                       : image_against_value_at(image, s, uv);
        against = at.value_or(false);
        return at.has_value();
    });
    return against;
}

}  // namespace intersect_internal::bridge
