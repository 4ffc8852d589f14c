/*
 * Fits pcurves to the current parameter ranges of their coedges. The edge version gathers the
 * coedges and hands each to the coedge version, which projects the coedge's end points to find the
 * matching stretch of spline, then cuts it out and maps it onto the range. The coedge gets its new
 * pcurve only in the last step, so a cut that raises leaves the old one in place.
 */
#include "heal/veviruza/topclean/pcurve_refit.hpp"

#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/topclean/pcurve_refit";

// The pcurve parameter of the point: its foot on the surface, from the
// pcurve's own point at `guess`, inverted on the pcurve. `param` keeps its
// value when either step fails.
void pcurve_param_of(const pcurve& pc, const surface& s, const QOR::position& point, double guess,
                     double& param) {
    // On a periodic surface one point has several uv values; starting from the pcurve's own uv
    // steers the projection to the one near the pcurve.
    QOR::par_pos near;
    if (!trapped_call([&] { near = pc.eval_position(guess); })) {
        return;
    }
    QOR::par_pos uv;
    if (!zm_wrap_surface_param(s, &uv, point, &near)) {
        return;
    }
    double found = param;
    if (trapped_call([&] { found = pc.param(uv, &guess); })) {
        param = found;
    }
}

bool spans(const QOR::interval& a, double low, double high) {
    const double resmch = QOR::get_resmch();
    return std::abs(a.low() - low) < resmch && std::abs(a.high() - high) < resmch;
}

}  // namespace

void refit_coedge_pcurve_to_range(COEDGE* coedge) {
    PCURVE* entity = coedge == nullptr ? nullptr : zm_get_coedge_geometry(coedge);
    if (entity == nullptr || !entity->has_equation()) {
        return;
    }
    const pcurve& pc = entity->equation();
    SURFACE* face_surface = zm_get_face_geometry(get_face_of_coedge(coedge));
    const surface* s = face_surface != nullptr && face_surface->has_equation()
                           ? &face_surface->equation()
                           : pc.surf();
    const QOR::interval range = coedge->param_range();
    if (s == nullptr || pc.cur() == nullptr || !range.bounded() || range.empty()) {
        return;
    }
    const double c0 = range.low();
    const double c1 = range.high();
    // Each end starts at the coedge's own limit, which therefore stands when its projection fails.
    double from = c0;
    double to = c1;
    pcurve_param_of(pc, *s, coedge->start_pos(), c0, from);
    pcurve_param_of(pc, *s, coedge->end_pos(), c1, to);
    // A pcurve that runs over exactly the coedge's range already fits; one
    // that runs beyond it (the other piece of a split shares it) is cut.
    if (spans(QOR::interval(from, to), c0, c1) && spans(pc.param_range(), c0, c1)) {
        return;
    }
    // The ends can come out equal or in the wrong order, as on a closed pcurve. With a range of 0
    // to 1, from = 0.9 and to = 0.1 give -0.8, so the cut falls back to 0 to 1.
    if (to - from < QOR::get_resfit()) {
        from = c0;
        to = c1;
    }
    bs2_curve_owner piece;
    if (!trapped_call([&] {
            piece.reset(bs2_curve_subset(pc.cur(), QOR::interval(from, to)));
            // A piece cut from 2 to 3 for a coedge range of 0 to 5 is stretched onto 0 to 5.
            bs2_curve_reparam(piece.get(), c0, c1);
            // The new pcurve is built from spline and surface alone, so the old offset has to go
            // into the spline.
            bs2_curve_shift(piece.get(), pc.offset());
        })) {
        return;
    }
    const pcurve refitted(piece.get(), QOR::get_resfit(), *s);
    // The pcurve has taken the spline over; without the release it would be freed twice.
    piece.release();
    zm_set_coedge_geometry(coedge, new (source_file, __LINE__) PCURVE(refitted));
}

void refit_edge_pcurves_to_range(EDGE* edge) {
    if (edge == nullptr || edge->coedge() == nullptr) {
        return;
    }
    ENTITY_LIST ring;
    coedges_of_edge(edge, ring);
    for (int i = 0; i < ring.count(); ++i) {
        refit_coedge_pcurve_to_range(static_cast<COEDGE*>(ring[i]));
    }
}
