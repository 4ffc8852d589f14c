/*
 * Answers where points, rays and edges lie relative to faces, shells, lumps and bodies. Each query
 * has a shape bridge turn the kernel's topology into Open CASCADE shapes, lets the engine classify
 * or intersect them, and translates the outcome into this layer's own values. Ray hits are first
 * found on whole surfaces and then trimmed to the faces, whereas edge hits come from the engine's
 * face intersector. A shell or lump is classified as a solid, which needs closed shells; an open
 * one gives point_unknown.
 */
#include "platform/intersect/containment.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>

#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/face_classify_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace intersect_internal {

// A point on the face's boundary counts as on the face, so a hit on a shared edge is accepted by
// both neighbours.
bool point_on_face(const TopoDS_Face& face, const QOR::position& p, double tol) {
    BRepClass_FaceClassifier classifier(face, gp_Pnt(p.x(), p.y(), p.z()), tol);
    const TopAbs_State state = classifier.State();
    return state == TopAbs_IN || state == TopAbs_ON;
}

// Builds the boundary classifier once so that many points can be tested against the same face. It
// stays null without a surface, or when the engine's parameters differ from ours, and on_face then
// takes the slower way. The surface is held by pointer and must outlive this object.
face_point_classifier::face_point_classifier(const TopoDS_Face& face, const surface* ours,
                                             double tol)
    : face_(face), ours_(ours), tol_(tol) {
    if (ours_ != nullptr && engine_image_keeps_parameters(*ours_)) {
        // The boundary tolerance in parameters: the surface's resolution of
        // tol, the finer of its two directions.
        const BRepAdaptor_Surface adaptor(face_, false);
        const double tol_uv = std::min(adaptor.UResolution(tol_), adaptor.VResolution(tol_));
        boundary_ = std::make_unique<BRepTopAdaptor_FClass2d>(face_, tol_uv);
    }
}

bool face_point_classifier::on_face(const QOR::position& p) const {
    if (boundary_ == nullptr) {
        return point_on_face(face_, p, tol_);
    }
    const QOR::par_pos uv = ours_->param(p);
    // The boundary test below sees parameters only. Without this check, a point far above the face
    // would pass because its foot lies within the loops.
    if ((ours_->eval_position(uv) - p).len() > tol_) {
        return false;
    }
    const TopAbs_State state = boundary_->Perform(gp_Pnt2d(uv.u(), uv.v()));
    return state == TopAbs_IN || state == TopAbs_ON;
}

}  // namespace intersect_internal

namespace {

using intersect_internal::shape_bridge;

point_containment classify_in_solid(const TopoDS_Shape& solid, const QOR::position& p) {
    BRepClass3d_SolidClassifier classifier(solid, gp_Pnt(p.x(), p.y(), p.z()), QOR::get_resabs());
    switch (classifier.State()) {
        case TopAbs_IN:
            return point_inside;
        case TopAbs_OUT:
            return point_outside;
        case TopAbs_ON:
            return point_boundary;
        default:
            return point_unknown;
    }
}

// A missing surface and one without an equation both give null, so callers test once. The result
// points into the SURFACE, which keeps ownership.
const surface* surface_of(FACE* f) {
    const SURFACE* s = f->geometry();
    return s != nullptr && s->has_equation() ? &s->equation() : nullptr;
}

}  // namespace

qstd::qor_vector<entity_ray_hit> raytest_body(const ray& r, BODY* body) {
    qstd::qor_vector<entity_ray_hit> hits;
    if (body == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "raytest_body", "no body");
    }
    shape_bridge bridge;
    // The copy asks for 0 hits, that is, no limit. A limit applied to a whole surface could be
    // used up by hits outside the face, so the caller's limit waits until the end.
    const ray every(r.root_point(), r.direction(), r.radius(), 0);
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        for (SHELL* shell = lump->shell(); shell != nullptr; shell = shell->next()) {
            for (FACE* f = shell->first_face(); f != nullptr; f = f->next_face()) {
                // Polled for each face, so that a long test on a large body can be interrupted.
                intersect_poll_interrupt();
                const surface* s = surface_of(f);
                if (s == nullptr) {
                    intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "raytest_body",
                                    "a face without a surface");
                }
                for (const ray_hit& h : ray_surface_hits(every, *s)) {
                    const bool inside = intersect_guarded("raytest_body", [&] {
                        return intersect_internal::point_on_face(bridge.face_shape(f), h.point,
                                                                 r.radius());
                    });
                    if (inside) {
                        hits.push_back({f, h.param, h.point, h.kind});
                    }
                }
            }
        }
    }
    // Hits were gathered face by face; the merging and the limit below both need them in order
    // along the ray. Equal parameters keep the order of the faces.
    std::stable_sort(
        hits.begin(), hits.end(),
        [](const entity_ray_hit& a, const entity_ray_hit& b) { return a.param < b.param; });
    qstd::qor_vector<entity_ray_hit> distinct;
    for (const entity_ray_hit& h : hits) {
        // A ray through a shared edge hits both faces, and only the first hit is kept. Distance is
        // measured from the last kept hit: with radius 0.001, hits at 5.0, 5.0004 and 5.002 leave
        // 5.0 and 5.002.
        if (distinct.empty() || h.param - distinct.back().param > r.radius()) {
            distinct.push_back(h);
        }
    }
    if (r.hits_wanted() > 0 && static_cast<int>(distinct.size()) > r.hits_wanted()) {
        distinct.resize(static_cast<std::size_t>(r.hits_wanted()));
    }
    return distinct;
}

point_containment point_in_shell(const QOR::position& p, SHELL* shell) {
    if (shell == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "point_in_shell", "no shell");
    }
    return intersect_guarded("point_in_shell", [&] {
        shape_bridge bridge;
        // An open shell has no inside, so the question is not put to the solid classifier.
        if (!BRep_Tool::IsClosed(bridge.shell_shape(shell))) {
            return point_unknown;
        }
        return classify_in_solid(bridge.shell_solid(shell), p);
    });
}

// Gives a point on an edge of the shell, or failing that a vertex, from the first face that offers
// one. Only the start of each face's first loop is tried. On false, p is left as it was.
bool find_shell_point(SHELL* shell, QOR::position& p) {
    FACE* f = shell != nullptr ? shell->first_face() : nullptr;
    if (f == nullptr) {
        return false;
    }
    for (; f != nullptr; f = f->next_face()) {
        LOOP* l = f->loop();
        COEDGE* c = l != nullptr ? l->start() : nullptr;
        if (c == nullptr) {
            continue;
        }
        EDGE* e = c->edge();
        if (e->geometry() != nullptr && e->geometry()->has_equation()) {
            p = edge_mid_pos(e);
            return true;
        }
        if (e->start() != nullptr) {
            p = e->start()->position();
            return true;
        }
    }
    return false;
}

point_containment point_in_lump(const QOR::position& p, LUMP* lump) {
    if (lump == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "point_in_lump", "no lump");
    }
    return intersect_guarded("point_in_lump", [&] {
        shape_bridge bridge;
        BRep_Builder builder;
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        // The shells go into one solid, so that the point is judged against all of them together.
        // A single open shell makes the whole answer unknown.
        for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
            const TopoDS_Shell shell = bridge.shell_shape(s);
            if (!BRep_Tool::IsClosed(shell)) {
                return point_unknown;
            }
            builder.Add(solid, shell);
        }
        return classify_in_solid(solid, p);
    });
}

qstd::qor_vector<entity_ray_hit> vk_edge_face_int(EDGE* edge, FACE* face) {
    if (edge == nullptr || face == nullptr || edge->geometry() == nullptr ||
        !edge->geometry()->has_equation()) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "vk_edge_face_int",
                        "an edge with a curve and a face are needed");
    }
    const curve& value = edge->geometry()->equation();
    qstd::qor_vector<entity_ray_hit> hits = intersect_guarded("vk_edge_face_int", [&] {
        shape_bridge bridge;
        const TopoDS_Edge e = bridge.edge_shape(edge);
        // The edge's own tolerance counts when it is looser than resabs, so an edge that fits its
        // geometry loosely can still meet the face.
        const double tol = std::max(BRep_Tool::Tolerance(e), QOR::get_resabs());
        IntCurvesFace_Intersector intersector(bridge.face_shape(face), tol);
        BRepAdaptor_Curve adaptor(e);
        // The adaptor's first and last parameters confine the search to the edge, not its whole
        // curve.
        intersector.Perform(new BRepAdaptor_Curve(adaptor), adaptor.FirstParameter(),
                            adaptor.LastParameter());
        qstd::qor_vector<entity_ray_hit> found;
        // The engine counts its points from 1. An intersection that did not finish gives no hits.
        for (int i = 1; intersector.IsDone() && i <= intersector.NbPnt(); ++i) {
            const gp_Pnt& q = intersector.Pnt(i);
            const QOR::position p(q.X(), q.Y(), q.Z());
            // The parameter is found anew on our own curve, so it does not depend on how the
            // engine parametrises its image of the edge.
            const double t = value.param(p);
            entity_ray_hit hit;
            hit.face = face;
            // A reversed edge runs against its curve, so its parameters are the curve's negated:
            // curve values 2 and 5 become -2 and -5, and the sort below then puts 5's hit first.
            hit.param = edge->sense() == REVERSED ? -t : t;
            hit.point = p;
            hit.kind = intersector.Transition(i) == IntCurveSurface_Tangent
                           ? ray_hit_kind::tangent
                           : ray_hit_kind::crossing;
            found.push_back(hit);
        }
        return found;
    });
    // Sorted in the edge's direction. Close hits are not merged here, unlike in raytest_body.
    std::stable_sort(
        hits.begin(), hits.end(),
        [](const entity_ray_hit& a, const entity_ray_hit& b) { return a.param < b.param; });
    return hits;
}
