#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

// The angle the stitch's own two-edge join allows between the edges'
// directions through the vertex: 5 degrees.
constexpr double join_angle = 0.0872664626;
// Points of each curve compared with the other.
constexpr int join_samples = 4;

// A coedge of the surviving edge at the vertex and the coedge of the other
// edge that follows it through the vertex in its loop or wire.
struct coedge_pair {
    COEDGE* kept;
    COEDGE* gone;
};

// A planned join: `kept` runs on over `gone` to `far`, with `range` as its
// new parameter range.
struct join_plan {
    EDGE* kept = nullptr;
    EDGE* gone = nullptr;
    VERTEX* at = nullptr;
    VERTEX* far = nullptr;
    QOR::interval range;
    std::vector<coedge_pair> pairs;
};

// The direction in which the edge leaves the vertex.
QOR::vector leaving(const EDGE* edge, const VERTEX* v) {
    const bool at_start = edge->start() == v;
    const QOR::vector d = edge_param_dir(edge, at_start ? edge->start_param() : edge->end_param());
    return at_start ? d : -d;
}

bool directions_continue(const EDGE* a, const EDGE* b, const VERTEX* v, double angle) {
    const QOR::vector da = leaving(a, v);
    const QOR::vector db = leaving(b, v);
    // The two leave the vertex in opposite directions.
    const double cosine = -QOR::dot(da, db);
    return cosine >= std::cos(angle);
}

// The kept edge's curve parameter range grown through `at` to `far`, in edge
// parameters; empty when the far vertex is not on the curve within tol.
QOR::interval grown_range(const EDGE* kept, const curve& whole, const VERTEX* at, const VERTEX* far,
                          double tol) {
    const QOR::position p = far->position();
    double t = 0.0;
    QOR::position foot;
    if (!error_trap([&] {
             t = whole.param(p);
             foot = whole.eval_position(t);
         }).ok() ||
        QOR::distance(foot, p) > tol) {
        return {};
    }
    if (kept->sense() == REVERSED) {
        t = -t;
    }
    const QOR::interval range = kept->param_range();
    const bool grow_high = kept->end() == at;
    const double period = whole.periodic() ? whole.param_period() : 0.0;
    if (grow_high) {
        if (period > 0.0) {
            t += period * std::ceil((range.high() - t) / period);
            t += t <= range.high() ? period : 0.0;
        }
        return t > range.high() ? QOR::interval(range.low(), t) : QOR::interval();
    }
    if (period > 0.0) {
        t -= period * std::ceil((t - range.low()) / period);
        t -= t >= range.low() ? period : 0.0;
    }
    return t < range.low() ? QOR::interval(t, range.high()) : QOR::interval();
}

double distance_to(const curve& c, const QOR::position& p) {
    double d = 0.0;
    if (!error_trap([&] { d = QOR::distance(c.point_perp(p), p); }).ok()) {
        return std::numeric_limits<double>::infinity();
    }
    return d;
}

// Both ways within tol: the gone edge's points lie on the kept curve, and
// the kept curve's new part lies on the gone edge's curve, so that the new
// part runs over the gone edge and not round the other way.
bool curves_agree(const join_plan& plan, const curve& whole, double tol) {
    std::unique_ptr<curve> other(plan.gone->geometry()->equation().make_copy());
    other->unlimit();
    const QOR::interval old_range = plan.kept->param_range();
    const bool grew_high = plan.range.high() > old_range.high();
    const double from = grew_high ? old_range.high() : plan.range.low();
    const double to = grew_high ? plan.range.high() : old_range.low();
    const double sign = plan.kept->sense() == REVERSED ? -1.0 : 1.0;
    for (double t : edge_sample_params(plan.gone, join_samples)) {
        if (distance_to(whole, edge_param_pos(plan.gone, t)) > tol) {
            return false;
        }
    }
    for (int k = 1; k < join_samples; ++k) {
        const double t = from + (to - from) * k / join_samples;
        if (distance_to(*other, whole.eval_position(sign * t)) > tol) {
            return false;
        }
    }
    return true;
}

// Pairs every coedge of the kept edge with the gone edge's coedge next to
// it through the vertex; false unless that pairs off every coedge of both.
bool pair_coedges(join_plan& plan) {
    ENTITY_LIST kept_coedges;
    coedges_of_edge(plan.kept, kept_coedges);
    ENTITY_LIST gone_coedges;
    coedges_of_edge(plan.gone, gone_coedges);
    if (kept_coedges.count() != gone_coedges.count()) {
        return false;
    }
    ENTITY_LIST paired;
    for (int i = 0; i < kept_coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(kept_coedges[i]);
        COEDGE* n = c->end() == plan.at ? c->next() : c->previous();
        // The gone coedge goes with whatever it carries; the kept one's
        // pcurve would cover only its old part.
        if (n == nullptr || n->edge() != plan.gone || paired.contains(n) ||
            (coedge_has_own_geometry(c) && !pcurve_can_be_dropped(c))) {
            return false;
        }
        paired.add(n);
        plan.pairs.push_back({c, n});
    }
    return true;
}

bool plan_join(VERTEX* v, double angle, double tol, const edge_selector_base* selector,
               join_plan& plan) {
    ENTITY_LIST edges;
    edges_ending_at_vertex(v, edges);
    if (edges.iteration_count() != 2) {
        return false;
    }
    ENTITY_LIST ordered;
    get_edges(v, ordered);
    auto* first = static_cast<EDGE*>(ordered.count() == 2 ? ordered[0] : edges[0]);
    auto* second = static_cast<EDGE*>(ordered.count() == 2 ? ordered[1] : edges[1]);
    const bool keep_first = selector == nullptr || selector->select(first, second) != 0;
    plan.kept = keep_first ? first : second;
    plan.gone = keep_first ? second : first;
    plan.at = v;
    for (EDGE* e : {plan.kept, plan.gone}) {
        if (e->closed() || e->geometry() == nullptr || !e->geometry()->has_equation() ||
            e->param_range().empty()) {
            return false;
        }
    }
    if (is_TEDGE(plan.kept) != is_TEDGE(plan.gone)) {
        return false;
    }
    plan.far = plan.gone->start() == v ? plan.gone->end() : plan.gone->start();
    if (!directions_continue(plan.kept, plan.gone, v, angle) || !pair_coedges(plan)) {
        return false;
    }
    std::unique_ptr<curve> whole(plan.kept->geometry()->equation().make_copy());
    whole->unlimit();
    plan.range = grown_range(plan.kept, *whole, v, plan.far, tol);
    return !plan.range.empty() && curves_agree(plan, *whole, tol);
}

// Takes the gone coedge out of its ring, the kept one taking its place.
void bypass(const coedge_pair& pair, const VERTEX* at) {
    COEDGE* c = pair.kept;
    COEDGE* n = pair.gone;
    if (c->geometry() != nullptr) {
        c->set_geometry(nullptr);
    }
    if (c->end() == at) {
        COEDGE* after = n->next() == c ? c : n->next();
        c->set_next(after);
        if (after != nullptr) {
            after->set_previous(c);
        }
    } else {
        COEDGE* before = n->previous() == c ? c : n->previous();
        c->set_previous(before);
        if (before != nullptr) {
            before->set_next(c);
        }
    }
    if (LOOP* loop = n->loop(); loop != nullptr && loop->start() == n) {
        loop->set_start(c);
    }
    if (WIRE* wire = n->wire(); wire != nullptr && wire->coedge() == n) {
        wire->set_coedge(c);
    }
    merge_attrib(c, n);
    n->set_next(nullptr);
    n->set_previous(nullptr);
    n->lose();
}

EDGE* join(join_plan& plan) {
    ENTITY_LIST at_far;
    edges_ending_at_vertex(plan.far, at_far);
    for (const coedge_pair& pair : plan.pairs) {
        bypass(pair, plan.at);
    }
    if (plan.kept->end() == plan.at) {
        plan.kept->set_end(plan.far);
    } else {
        plan.kept->set_start(plan.far);
    }
    plan.kept->set_param_range(plan.range, 1);
    const curve& value = plan.kept->geometry()->equation();
    const QOR::interval wanted = plan.kept->curve_param_range();
    if (value.subsetted() && !value.param_range().contains(wanted)) {
        if (value.periodic() && plan.kept->closed()) {
            plan.kept->geometry()->equation_for_update().unlimit();
        } else {
            plan.kept->geometry()->equation_for_update().limit(value.param_range() | wanted);
        }
    }
    if (is_TEDGE(plan.kept)) {
        auto* kept = static_cast<TEDGE*>(plan.kept);
        kept->set_tolerance(
            std::max(kept->get_tolerance(), static_cast<TEDGE*>(plan.gone)->get_tolerance()));
    }
    merge_attrib(plan.kept, plan.gone);
    plan.far->delete_edge(plan.gone);
    plan.gone->set_coedge(nullptr);
    plan.gone->lose();
    plan.at->set_edge(nullptr);
    plan.at->lose();
    at_far.remove(plan.gone);
    at_far.add(plan.kept);
    fix_vertex_edge_links(plan.far, &at_far);
    reset_boxes(plan.far);
    return plan.kept;
}

EDGE* join_at(VERTEX* v, double angle, double tol, const edge_selector_base* selector) {
    if (v == nullptr || v->is_lost()) {
        return nullptr;
    }
    join_plan plan;
    return plan_join(v, angle, tol, selector, plan) ? join(plan) : nullptr;
}

}  // namespace

EDGE* optimize_two_edge_vertex(VERTEX* v, double angle, double tol, edge_selector_base* selector,
                               double, double resabs, double) {
    return join_at(v, angle, std::max(tol, resabs), selector);
}

outcome optimize_two_edge_vertices(ENTITY* entity, double tol, ENTITY_LIST* vertices, int, double,
                                   double) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "optimize_two_edge_vertices");
        ENTITY_LIST work;
        if (vertices != nullptr) {
            work = *vertices;
        } else {
            get_vertices(entity, work);
        }
        const double limit = resolve_tolerance(tol);
        for (int i = 0; i < work.count(); ++i) {
            if (is_VERTEX(work[i])) {
                join_at(static_cast<VERTEX*>(work[i]), join_angle, limit, nullptr);
            }
        }
    });
}
