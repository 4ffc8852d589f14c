// Merging two edges at a vertex into one edge on one curve: the sameness
// test of lines and circles, the reset of curve limits, and the platform's
// two-edge join as the fallback.

#include <algorithm>
#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/stitch/geom_utl_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/face_operations.hpp"

namespace {

// The two-edge join keeps the first or the second of the vertex's edges.
class edge_selector_first : public edge_selector_base {
  public:
    int select(EDGE*, EDGE*) const override { return 1; }
};

class edge_selector_second : public edge_selector_base {
  public:
    int select(EDGE*, EDGE*) const override { return 0; }
};

constexpr double two_edge_join_angle = 0.0872664626;  // 5 degrees

bool same_straight(const straight& a, const straight& b) {
    const QOR::vector da = a.direction();
    return QOR::cross(da, QOR::vector(b.direction())).len() <= QOR::get_resnor() &&
           QOR::cross(da, b.root_point() - a.root_point()).len() < QOR::get_resabs();
}

bool same_ellipse(const ellipse& a, const ellipse& b) {
    const double resnor = QOR::get_resnor();
    const double resabs = QOR::get_resabs();
    if (QOR::cross(QOR::vector(a.normal()), QOR::vector(b.normal())).len() > resnor ||
        (a.centre() - b.centre()).len() >= resabs ||
        std::abs(a.radius_ratio() - b.radius_ratio()) > resnor ||
        std::abs(a.major_radius() - b.major_radius()) > resabs) {
        return false;
    }
    // A circle is the same circle whatever its start direction.
    if (a.radius_ratio() > 1.0 - resnor) {
        return true;
    }
    const QOR::vector ua = a.major_axis() / a.major_radius();
    const QOR::vector ub = b.major_axis() / b.major_radius();
    return QOR::cross(ua, ub).len() < resnor;
}

bool is_intcurve(const curve* c) {
    return c != nullptr && c->type() == curve_type::intcurve;
}

// Gives the edge a curve entity of its own before its curve's limit
// changes, so that other edges on the curve keep theirs. The edge keeps its
// stored range.
curve& own_curve_for_update(EDGE* e) {
    CURVE* entity = zm_get_edge_geometry(e);
    if (entity->use_count() > 1) {
        const bool had_range = e->has_stored_param_range();
        const QOR::interval range = e->param_range();
        zm_set_edge_geometry(e, make_curve(entity->equation()));
        if (had_range) {
            e->set_param_range(range);
        }
        entity = zm_get_edge_geometry(e);
    }
    return entity->equation_for_update();
}

void unlimit_intcurve(EDGE* e) {
    const curve* c = zm_edge_curve_value(e);
    if (is_intcurve(c) && c->subsetted()) {
        own_curve_for_update(e).unlimit();
    }
}

// The pcurves of the merged edge's coedges covered only their old part:
// each is made again over the whole edge, or dropped where the face needs
// none. False when a face that needs one could not have it again.
bool remake_pcurves(EDGE* e) {
    bool remade = true;
    ENTITY_LIST ring;
    coedges_of_edge(e, ring);
    for (int i = 0; i < ring.count(); ++i) {
        auto* c = static_cast<COEDGE*>(ring[i]);
        if (zm_get_coedge_geometry(c) != nullptr) {
            zm_set_coedge_geometry(c, nullptr);
            if (zm_add_pcurve_to_coedge(c) == 0 && coedge_needs_pcurve(c)) {
                remade = false;
            }
        }
    }
    return remade;
}

}  // namespace

const curve* zm_edge_curve_value(EDGE* e) {
    CURVE* entity = e == nullptr ? nullptr : zm_get_edge_geometry(e);
    return entity != nullptr && entity->has_equation() ? &entity->equation() : nullptr;
}

double zm_edge_movement_tolerance(EDGE* e, double without_attribute) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(e);
    if (a == nullptr) {
        return without_attribute;
    }
    ENTITY_LIST alone;
    alone.add(e);
    return a->get_specific_mov_tol(alone);
}

int zm_same_line_or_circle(const curve& c1, const curve& c2) {
    if (&c1 == &c2) {
        return 1;
    }
    if (c1.type() != c2.type()) {
        return 0;
    }
    switch (c1.type()) {
        case curve_type::straight:
            return same_straight(static_cast<const straight&>(c1), static_cast<const straight&>(c2))
                       ? 1
                       : 0;
        case curve_type::ellipse:
            return same_ellipse(static_cast<const ellipse&>(c1), static_cast<const ellipse&>(c2))
                       ? 1
                       : 0;
        default:
            return 0;
    }
}

void zm_limit_edge_curve_to_edge(EDGE* e) {
    const curve* c = e == nullptr ? nullptr : zm_edge_curve_value(e);
    if (c == nullptr || is_intcurve(c)) {
        return;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    const bool found = ntq_get_params_of_edge(e, t0, t1, 1) != 0;
    const bool stays_unlimited = c->periodic() && e->closed();
    if (!c->subsetted() && (!found || stays_unlimited)) {
        return;
    }
    curve& own = own_curve_for_update(e);
    own.unlimit();
    if (found && !stays_unlimited) {
        own.limit(QOR::interval(std::min(t0, t1), std::max(t0, t1)));
    }
    e->set_bound(nullptr);
}

int zm_optimize_two_edge_vertex(VERTEX* v, EDGE* e, EDGE* e2) {
    if (v == nullptr || e == nullptr || e2 == nullptr) {
        return 0;
    }
    ENTITY_LIST ordered;
    get_edges(v, ordered);
    std::unique_ptr<edge_selector_base> selector;
    if (ordered.count() > 0 && ordered[0] == e) {
        selector = std::make_unique<edge_selector_second>();
    } else {
        selector = std::make_unique<edge_selector_first>();
    }
    const double resabs = QOR::get_resabs();
    double m = std::min(zm_edge_movement_tolerance(e, QOR::get_resabs()),
                        zm_edge_movement_tolerance(e2, QOR::get_resabs()));
    // No stitch analysis on this thread yet: no stitch tolerance to bound by.
    if (const double stitch_tol = ntq_get_stitch_tolerance(); stitch_tol > 0.0) {
        m = std::min(m, stitch_tol);
    }
    const double tol = std::max(std::min(m, 0.001), resabs);
    return optimize_two_edge_vertex(v, two_edge_join_angle, tol, selector.get(), QOR::get_resnor(),
                                    resabs, -1.0) != nullptr
               ? 1
               : 0;
}

int zm_merge_edges_at_vertex(EDGE* e, EDGE* e2, VERTEX* v, int force) {
    if (e == nullptr || e2 == nullptr || v == nullptr || e2->closed() || e == e2) {
        return 0;
    }
    for (EDGE* edge : {e, e2}) {
        unlimit_intcurve(edge);
        trim_edge(edge, 0, 1);
    }
    ENTITY_LIST around;
    zm_get_edges_around_vertex(v, around);
    const curve* c1 = zm_edge_curve_value(e);
    const curve* c2 = zm_edge_curve_value(e2);
    if ((around.count() != 2 && !e->closed()) || c1 == nullptr || c2 == nullptr) {
        return 0;
    }
    const bool intcurves = is_intcurve(c1) && is_intcurve(c2);
    if (!intcurves && zm_same_line_or_circle(*c1, *c2) == 0) {
        return 0;
    }
    zm_raise_unless_absorbable(e, e2, v);
    // A merged edge whose curve a face that needs a pcurve cannot have one
    // of (a joined curve that leaves the face's surface) is worse than the
    // vertex kept: such a merge is undone.
    bool curve_joined = true;
    int merged = 0;
    const outcome tried = api_frame(bb_type::trial, [&](outcome& out) {
        if (intcurves) {
            // The join replaces e2's curve entity: work on copies of the values.
            const std::unique_ptr<curve> ic1(c1->make_copy());
            const std::unique_ptr<curve> ic2(c2->make_copy());
            if (zm_join_edge_intcurves(v, e, e2, static_cast<const intcurve&>(*ic1),
                                       static_cast<const intcurve&>(*ic2), force, -1.0) == 0) {
                curve_joined = false;
                return;
            }
        }
        zm_absorb_edge_at_vertex(e, e2, v);
        zm_limit_edge_curve_to_edge(e2);
        if (!remake_pcurves(e2)) {
            out = kernel_api_failure();
            return;
        }
        merged = 1;
    });
    if (!curve_joined) {
        return zm_optimize_two_edge_vertex(v, e, e2);
    }
    return tried.ok() ? merged : 0;
}
