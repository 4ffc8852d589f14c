#include "heal/veviruza/geom_bld/pcurve_build.hpp"

#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/face_operations.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/geom_bld/pcurve_build";

bool has_pcurve(COEDGE* coedge) {
    PCURVE* p = zm_get_coedge_geometry(coedge);
    return p != nullptr && p->has_equation();
}

// Fits the coedge's pcurve by projecting its edge's curve onto the face's
// surface. A pcurve runs in the coedge's parameter, which is the curve's
// parameter negated when exactly one of coedge and edge is reversed.
void fit_pcurve_by_projection(COEDGE* coedge, const curve& c, const surface& s) {
    const QOR::interval range = coedge->param_range();
    const bool negated = (coedge->sense() == REVERSED) != (coedge->edge()->sense() == REVERSED);
    std::unique_ptr<pcurve> fitted(make_pcurve_by_projection(c, negated ? -range : range, s));
    if (negated) {
        fitted->negate();
    }
    zm_set_coedge_geometry(coedge, new (source_file, __LINE__) PCURVE(*fitted));
}

}  // namespace

int zm_add_pcurve_to_coedge(COEDGE* coedge) {
    if (!coedge_needs_pcurve(coedge) || coedge->edge() == nullptr) {
        return 0;
    }
    if (has_pcurve(coedge)) {
        return 1;
    }
    CURVE* edge_curve = zm_get_edge_geometry(coedge->edge());
    SURFACE* face_surface = zm_get_face_geometry(get_face_of_coedge(coedge));
    const QOR::interval range = coedge->param_range();
    if (edge_curve == nullptr || !edge_curve->has_equation() || face_surface == nullptr ||
        !face_surface->has_equation() || !range.bounded() || range.empty()) {
        return 0;
    }
    const outcome fitted = api_frame(bb_type::trial, [&] {
        fit_pcurve_by_projection(coedge, edge_curve->equation(), face_surface->equation());
    });
    return fitted.ok() && has_pcurve(coedge) ? 1 : 0;
}
