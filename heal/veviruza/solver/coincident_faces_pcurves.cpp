// The pcurves of a face that the coincident-face pass gave another SURFACE.
// They are in the parameters of the surface the face had, which the new one
// does not share even where the two coincide (a plane's root and axes, a
// cylinder's seam and base), so each is carried over by the map between the
// two parametrisations: the coedge keeps its parameter and its course on
// the face. Only where that map does not hold is a pcurve fitted afresh
// from the edge curve, which may stray from it by the edge's tolerance.

#include <memory>
#include <optional>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/solver/coincident_faces_impl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/face_operations.hpp"

using QOR::par_pos;
using QOR::par_vec;
using QOR::position;

namespace {

constexpr const char* source_file = "heal/veviruza/solver/coincident_faces_pcurves";

// Points of a carried pcurve compared with the foot of its old point.
constexpr int map_samples = 16;

// The map from the parameters of one surface to those of another that
// coincides with it: a point's parameters go to those of its foot on the
// other surface. Its affine part, taken at one point, is exact for two
// planes and for two cones or tori on one axis, whose parameters differ by a
// shift, a turn and a scale; it picks the branch of a closed direction, so
// that the carried curve stays in one period.
struct param_map {
    par_pos from;
    par_pos to;
    par_vec along_u;  // the image of a unit step in u
    par_vec along_v;

    par_pos affine(const par_pos& uv) const {
        return to + along_u * (uv.u() - from.u()) + along_v * (uv.v() - from.v());
    }
    // The image of uv on `from` on the surface `to`; raises where the point
    // cannot be evaluated or projected.
    par_pos operator()(const surface& from_surface, const surface& to_surface,
                       const par_pos& uv) const {
        const par_pos guess = affine(uv);
        return to_surface.param(from_surface.eval_position(uv), &guess);
    }
};

std::optional<param_map> map_at(const surface& old_surface, const surface& new_surface,
                                const par_pos& uv) {
    param_map map{uv, {}, {}, {}};
    const bool made = trapped_call([&] {
                          position p;
                          QOR::vector first[2];
                          old_surface.eval(uv, p, first);
                          map.to = new_surface.param(p);
                          map.along_u = new_surface.param_dir(first[0], map.to);
                          map.along_v = new_surface.param_dir(first[1], map.to);
                      }) != 0;
    return made ? std::optional<param_map>(map) : std::nullopt;
}

// Whether the carried curve runs where the old one ran: at every sample its
// point on the new surface is the foot there of its old point.
bool carried_well(const pcurve& old, const bs2_curve_def* carried, const surface& new_surface) {
    const QOR::interval range = old.param_range();
    bool well = true;
    const bool evaluated =
        trapped_call([&] {
            for (int i = 0; i <= map_samples && well; ++i) {
                const double t = range.start_pt() + range.length() * i / map_samples;
                const position was = old.eval_3d(t);
                const position is = new_surface.eval_position(bs2_curve_position(t, carried));
                well = QOR::distance(is, new_surface.point_perp(was)) <= QOR::get_resabs();
            }
        }) != 0;
    return evaluated && well;
}

// The coedge's pcurve carried onto the face's surface by the map; false
// with nothing changed when it does not carry.
bool carry_pcurve(COEDGE* c, const surface& new_surface, std::optional<param_map>& map) {
    const PCURVE* entity = zm_get_coedge_geometry(c);
    if (entity == nullptr || !entity->has_equation()) {
        return false;
    }
    const pcurve& old = entity->equation();
    if (old.cur() == nullptr || old.surf() == nullptr) {
        return false;
    }
    if (!map) {
        map = map_at(*old.surf(), new_surface, old.eval_position(old.param_range().mid_pt()));
        if (!map) {
            return false;
        }
    }
    bs2_curve_array points = bs2_curve_to_array(old.cur());
    const bool mapped = trapped_call([&] {
                            for (par_pos& p : points.ctrlpts) {
                                p = (*map)(*old.surf(), new_surface, p + old.offset());
                            }
                        }) != 0;
    if (!mapped) {
        return false;
    }
    bs2_curve_owner carried(bs2_curve_from_array(points));
    if (!carried || !carried_well(old, carried.get(), new_surface)) {
        return false;
    }
    pcurve value(carried.get(), old.fitol(), new_surface);
    carried.release();
    value.set_reversed_flag(old.reversed());
    zm_set_coedge_geometry(c, new (source_file, __LINE__) PCURVE(value));
    return true;
}

}  // namespace

bool zm_carry_face_pcurves(FACE* face) {
    SURFACE* now = zm_get_face_geometry(face);
    if (now == nullptr || !now->has_equation()) {
        return false;
    }
    const std::unique_ptr<surface> new_surface(now->equation().make_copy());
    ENTITY_LIST coedges;
    get_entities_of_type(COEDGE_TYPE, face, coedges);
    // One map for the whole face, so that its pcurves stay in one period of
    // a closed surface.
    std::optional<param_map> map;
    bool all_made = true;
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        if (zm_get_coedge_geometry(c) == nullptr || carry_pcurve(c, *new_surface, map)) {
            continue;
        }
        zm_set_coedge_geometry(c, nullptr);
        if (coedge_needs_pcurve(c) && zm_add_pcurve_to_coedge(c) == 0) {
            all_made = false;
        }
    }
    return all_made;
}
