/*
 * Finds where a ray meets a surface by collecting raw meetings as signed distances along the ray
 * and then reducing them to hits. Planes and spheres are solved here, other kinds go to the engine
 * as an infinite line. The solvers may answer behind the root or out of order; ray_surface_hits
 * sorts, drops, merges and limits their meetings before it works out points and surface
 * parameters.
 */
#include <GeomAPI_IntCS.hxx>
#include <Geom_Line.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/ray.hpp"

namespace {

// Ray parameters where it meets the surface, and whether the meeting is a
// touch.
struct meeting {
    double param;
    bool tangent;
};
using meeting_list = qstd::qor_vector<meeting>;

// Heights are measured along the normal: from 5 above the plane straight down, along is -1 and
// height is -5, which gives param 5. A nearly parallel ray is left out before the division.
meeting_list ray_plane(const ray& r, const plane& p) {
    const double along = QOR::dot(r.direction(), p.normal());
    const double height = QOR::dot(p.root_point() - r.root_point(), p.normal());
    if (std::abs(along) < QOR::get_resnor()) {
        return {};
    }
    return {{height / along, false}};
}

// Solves t*t + 2bt + c = 0 for a unit direction. Aimed at the centre from 5 away with radius 2, b
// is -5, c is 21 and disc is 4, so the ray enters at 3 and leaves at 7.
meeting_list ray_sphere(const ray& r, const sphere& s) {
    const QOR::vector rel = r.root_point() - s.centre();
    const double b = QOR::dot(rel, r.direction());
    const double radius = std::abs(s.radius());
    const double c = rel.len_sq() - radius * radius;
    const double disc = b * b - c;
    // The ray's nearest approach to the centre decides a touch.
    const double miss = std::sqrt(std::max(0.0, rel.len_sq() - b * b)) - radius;
    // Tested before disc, because a ray that passes just outside the sphere has a negative disc
    // and would be lost although it touches within its radius.
    if (std::abs(miss) <= r.radius()) {
        return {{-b, true}};
    }
    if (disc < 0.0) {
        return {};
    }
    const double half = std::sqrt(disc);
    return {{-b - half, false}, {-b + half, false}};
}

meeting_list ray_engine(const ray& r, const surface& s) {
    const Handle(Geom_Surface) engine_surface = intersect_internal::engine_surface_of(s);
    return intersect_guarded("ray_surface_hits", [&] {
        const QOR::position& o = r.root_point();
        const QOR::unit_vector& d = r.direction();
        Handle(Geom_Line) line =
            new Geom_Line(gp_Pnt(o.x(), o.y(), o.z()), gp_Dir(d.x(), d.y(), d.z()));
        GeomAPI_IntCS engine(line, engine_surface);
        if (!engine.IsDone()) {
            intersect_raise(intersect_error::INTERSECTION_FAILED, "ray_surface_hits",
                            "the engine found no answer");
        }
        meeting_list out;
        for (int i = 1; i <= engine.NbPoints(); ++i) {
            Standard_Real u = 0.0;
            Standard_Real v = 0.0;
            Standard_Real w = 0.0;
            engine.Parameters(i, u, v, w);
            // gp_Dir has unit length, so w is a distance like the params of the closed forms.
            out.push_back({w, false});
        }
        for (int i = 1; i <= engine.NbSegments(); ++i) {
            // The ray runs in the surface: its first point there counts.
            const Handle(Geom_Curve) segment = engine.Segment(i);
            const gp_Pnt first = segment->Value(segment->FirstParameter());
            out.push_back({gp_Vec(line->Position().Location(), first)
                               .Dot(gp_Vec(line->Position().Direction())),
                           true});
        }
        return out;
    });
}

meeting_list meetings(const ray& r, const surface& s) {
    switch (s.type()) {
        case surface_kind::plane:
            return ray_plane(r, static_cast<const plane&>(s));
        case surface_kind::sphere:
            return ray_sphere(r, static_cast<const sphere&>(s));
        default:
            return ray_engine(r, s);
    }
}

}  // namespace

// A negative hits_wanted becomes 0, which sets no limit.
ray::ray(const QOR::position& root, const QOR::unit_vector& direction, double radius,
         int hits_wanted)
    : root_(root),
      direction_(direction),
      radius_(radius > 0.0 ? radius : 10.0 * QOR::get_resabs()),
      hits_wanted_(std::max(0, hits_wanted)) {
    if (direction.is_zero()) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "ray", "zero direction");
    }
}

qstd::qor_vector<ray_hit> ray_surface_hits(const ray& r, const surface& s) {
    meeting_list found = meetings(r, s);
    // The merging and the early break below both need increasing params.
    std::stable_sort(found.begin(), found.end(),
                     [](const meeting& a, const meeting& b) { return a.param < b.param; });
    qstd::qor_vector<ray_hit> hits;
    for (const meeting& m : found) {
        if (m.param < -r.radius()) {
            continue;
        }
        // Measured from the last kept hit, not the last meeting: with radius 0.1, params 1.0, 1.08
        // and 1.15 give hits at 1.0 and 1.15.
        if (!hits.empty() && m.param - hits.back().param <= r.radius()) {
            continue;
        }
        if (r.hits_wanted() > 0 && static_cast<int>(hits.size()) >= r.hits_wanted()) {
            break;
        }
        ray_hit h;
        h.param = m.param;
        h.point = r.point_at(m.param);
        h.uv = s.param(h.point);
        h.kind = m.tangent ? ray_hit_kind::tangent : ray_hit_kind::crossing;
        hits.push_back(h);
    }
    return hits;
}
