#include "heal/veviruza/stitch/stch_utl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/box.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/boolean/same_surfaces.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/lumps_shells.hpp"

namespace {

double squared_distance(const QOR::position& a, const QOR::position& b) {
    const QOR::vector d = a - b;
    return QOR::dot(d, d);
}

QOR::position vertex_point(VERTEX* v) {
    APOINT* p = zm_get_vertex_geometry(v);
    return p == nullptr ? v->position() : p->coords();
}

bool has_raw_partner(const COEDGE* c) {
    return c != nullptr && c->partner() != nullptr && c->partner() != c;
}

// A fan walk starts only at a manifold or single coedge.
bool starts_a_fan(const COEDGE* s) {
    return s->partner() == nullptr || s->partner()->partner() == s;
}

bool is_nonmanifold(const COEDGE* c) {
    return c->partner() != nullptr && c->partner()->partner() != c;
}

// Walks the coedge fans of v and calls `visit` with every vertex met (v
// itself first); stops early when `visit` answers true.
template <class Visit>
bool walk_vertex_fans(VERTEX* v, Visit visit) {
    if (visit(v)) {
        return true;
    }
    for (int i = 0;; ++i) {
        EDGE* edge = v->edge(i);
        if (edge == nullptr) {
            return false;
        }
        COEDGE* s = edge->coedge();
        if (s == nullptr || !starts_a_fan(s)) {
            continue;
        }
        const bool at_end = s->end() == v;
        const bool at_start = s->start() == v;
        if (!at_end && !at_start) {
            continue;
        }
        // The end of the fan's coedges at v.
        auto vertex_at_v = [at_end](COEDGE* c) { return at_end ? c->end() : c->start(); };
        qstd::qor_vector<COEDGE*> visited;
        auto seen = [&visited](COEDGE* c) {
            for (COEDGE* x : visited) {
                if (x == c) {
                    return true;
                }
            }
            return false;
        };
        // One way round: across the coedge's neighbour at v to its partner.
        bool go_back = true;
        COEDGE* c = s;
        while (true) {
            visited.push_back(c);
            if (visit(vertex_at_v(c))) {
                return true;
            }
            COEDGE* next = zm_get_partner_coedge(at_end ? c->next() : c->previous());
            if (next == s || (next != nullptr && seen(next))) {
                go_back = false;
                break;
            }
            if (next == nullptr || next == (at_end ? c->next() : c->previous()) ||
                is_nonmanifold(next)) {
                break;
            }
            c = next;
        }
        if (!go_back) {
            continue;
        }
        // The other way round: across the coedge's partner to its neighbour.
        c = s;
        while (true) {
            if (c != s) {
                visited.push_back(c);
                if (visit(vertex_at_v(c))) {
                    return true;
                }
            }
            COEDGE* p = zm_get_partner_coedge(c);
            if (p == nullptr || p == c) {
                break;
            }
            COEDGE* next = at_end ? p->previous() : p->next();
            if (next == nullptr || next == s || seen(next) || is_nonmanifold(next)) {
                break;
            }
            c = next;
        }
    }
}

}  // namespace

// -------- shared edges, partner coedges --------

int zm_is_edge_shared(EDGE* edge) {
    if (edge == nullptr) {
        return 0;
    }
    if (has_raw_partner(edge->coedge())) {
        return 1;
    }
    const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
    return a == nullptr ? 0 : a->is_paired();
}

COEDGE* zm_get_partner_coedge(COEDGE* coedge) {
    if (coedge == nullptr) {
        return nullptr;
    }
    if (has_raw_partner(coedge)) {
        return coedge->partner();
    }
    if (const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(coedge->edge())) {
        if (a->partner_edge() != nullptr) {
            return a->partner_edge()->coedge();
        }
    }
    return coedge->partner();
}

// -------- the same vertices --------

void zm_get_same_vertices(VERTEX* vertex, ENTITY_LIST& list) {
    if (vertex == nullptr) {
        return;
    }
    walk_vertex_fans(vertex, [&list](VERTEX* w) {
        if (w != nullptr) {
            list.add(w);
        }
        return false;
    });
}

int zm_are_vertices_same(VERTEX* v, VERTEX* w) {
    if (v == w) {
        return 1;
    }
    if (v == nullptr || w == nullptr) {
        return 0;
    }
    if (version_below(bv::v2140000)) {
        ENTITY_LIST same;
        zm_get_same_vertices(v, same);
        return same.contains(w) ? 1 : 0;
    }
    return walk_vertex_fans(v, [w](VERTEX* u) { return u == w; }) ? 1 : 0;
}

int zm_lookup_vertex_in_list(ENTITY* vertex, const ENTITY_LIST& list) {
    if (vertex == nullptr || !is_entity_type(vertex, 1, VERTEX_TYPE)) {
        return -1;
    }
    const int direct = list.lookup(vertex);
    if (direct >= 0) {
        return direct;
    }
    ENTITY_LIST same;
    zm_get_same_vertices(static_cast<VERTEX*>(vertex), same);
    for (int i = 0; i < same.count(); ++i) {
        const int index = list.lookup(same[i]);
        if (index >= 0) {
            return index;
        }
    }
    return -1;
}

// -------- nearest vertex --------

qstd::qor_vector<QOR::position> zm_get_vertex_positions(VERTEX* vertex) {
    if (ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a = find_vertex_geombuild_attrib(vertex)) {
        return a->get_vertex_positions();
    }
    return zm_vertex_position_set(vertex);
}

int zm_vertices_share_edge(VERTEX* v, VERTEX* w) {
    for (int i = 0; i < v->count_edges(); ++i) {
        if (w->edge_linked(v->edge(i))) {
            return 1;
        }
    }
    return 0;
}

int get_closest_vertex_from_list(VERTEX* v, const ENTITY_LIST& candidates, VERTEX*& out, double tol,
                                 int allow_self) {
    const bool old_form = version_below(bv::v2140000);
    const qstd::qor_vector<QOR::position> own =
        old_form ? qstd::qor_vector<QOR::position>{vertex_point(v)} : zm_get_vertex_positions(v);
    const double tol2 = tol * tol;
    const double resabs2 = QOR::get_resabs() * QOR::get_resabs();
    double best = 100.0 * tol2;
    bool found = false;
    bool self_seen = false;
    for (int i = 0; i < candidates.count(); ++i) {
        auto* w = static_cast<VERTEX*>(candidates[i]);
        if (allow_self != 0 && w == v) {
            self_seen = true;
            continue;
        }
        const qstd::qor_vector<QOR::position> theirs =
            old_form ? qstd::qor_vector<QOR::position>{vertex_point(w)}
                     : zm_get_vertex_positions(w);
        for (const QOR::position& p : own) {
            for (const QOR::position& q : theirs) {
                const double h = squared_distance(p, q);
                if (h < tol2 && h < best) {
                    out = w;
                    best = h;
                    found = true;
                } else if (found && !version_below(bv::v2220200) && std::fabs(h - best) < resabs2 &&
                           zm_vertices_share_edge(out, v) != 0 &&
                           zm_vertices_share_edge(w, v) == 0) {
                    out = w;
                    best = h;
                }
            }
        }
    }
    if (!found && self_seen) {
        out = v;
        return 1;
    }
    return found ? 1 : 0;
}

// -------- edge parameters and ends --------

void ntq_get_ends_of_edge(EDGE* edge, QOR::position& p0, QOR::position& p1, int use_recorded) {
    const ATTRIB_ZM_ENT_STITCH_EDGE* a =
        use_recorded == 1 ? find_edge_stitch_attrib(edge) : nullptr;
    if (a != nullptr) {
        p0 = a->get_start();
        p1 = a->get_end();
        return;
    }
    p0 = vertex_point(edge->start());
    p1 = vertex_point(edge->end());
}

namespace {

// The curve's point at t + L coincides with its point at t.
bool closes_over_range(const curve& c, double t, double length) {
    QOR::position a;
    QOR::position b;
    return zm_wrap_curve_eval_position(c, t, &a) != 0 &&
           zm_wrap_curve_eval_position(c, t + length, &b) != 0 &&
           squared_distance(a, b) < QOR::get_resabs() * QOR::get_resabs();
}

}  // namespace

int ntq_get_params_of_edge(EDGE* edge, double& t0, double& t1, int use_recorded) {
    QOR::position ps;
    QOR::position pe;
    ntq_get_ends_of_edge(edge, ps, pe, use_recorded);
    CURVE* entity = zm_get_edge_geometry(edge);
    if (entity == nullptr || !entity->has_equation()) {
        return 0;
    }
    const curve& c = entity->equation();
    const double length = c.param_range().length();
    if (zm_wrap_curve_param(c, &t0, ps, nullptr) == 0 ||
        zm_wrap_curve_param(c, &t1, pe, nullptr) == 0) {
        return 0;
    }
    const bool reversed = zm_get_edge_sense(edge) == REVERSED;
    if (std::fabs(t0 - t1) < QOR::get_resabs() &&
        (std::sqrt(squared_distance(ps, pe)) > QOR::get_resabs() || c.periodic())) {
        t0 = reversed ? -edge->start_param() : edge->start_param();
        t1 = reversed ? -edge->end_param() : edge->end_param();
        return 1;
    }
    const double a = reversed ? -t0 : t0;
    const double b = reversed ? -t1 : t1;
    if (a >= b) {
        double& grown = reversed ? t0 : t1;
        if (closes_over_range(c, grown, length)) {
            grown += length;
        }
    }
    return 1;
}

int ntq_get_edge_params_with_curve(EDGE* edge, double& t0, double& t1, const curve& other) {
    QOR::position ps;
    QOR::position pe;
    ntq_get_ends_of_edge(edge, ps, pe, 1);
    double u0 = 0.0;
    double u1 = 0.0;
    if (ntq_get_params_of_edge(edge, u0, u1, 1) == 0) {
        return 0;
    }
    const double length = other.param_range().length();
    if (zm_wrap_curve_param(other, &t0, ps, nullptr) == 0 ||
        zm_wrap_curve_param(other, &t1, pe, nullptr) == 0) {
        return 0;
    }
    const curve& own = zm_get_edge_geometry(edge)->equation();
    const double m = (u0 + u1) / 2.0;
    QOR::position at;
    if (zm_wrap_curve_eval_position(own, m, &at) != 0) {
        const QOR::vector d_own = own.eval_direction(m);
        double t_other = 0.0;
        if (zm_wrap_curve_param(other, &t_other, at, nullptr) != 0 &&
            QOR::dot(d_own, other.eval_direction(t_other)) < 0.0) {
            std::swap(t0, t1);
        }
    }
    const bool reversed = zm_get_edge_sense(edge) == REVERSED;
    const double a = reversed ? -t0 : t0;
    const double b = reversed ? -t1 : t1;
    if (a >= b) {
        (reversed ? t0 : t1) += length;
    }
    return 1;
}

// -------- bodies --------

void ntq_delete_entity_list(ENTITY_LIST& list) {
    for (int i = 0; i < list.count(); ++i) {
        if (list[i] != nullptr) {
            api_delent(list[i]);
        }
    }
    list.clear();
}

void ntq_make_bodies_for_stitch(ENTITY_LIST& list) {
    ENTITY_LIST prepared;
    for (int i = 0; i < list.count(); ++i) {
        ENTITY* e = list[i];
        if (is_entity_type(e, 0, BODY_TYPE)) {
            api_change_body_trans(static_cast<BODY*>(e), nullptr, 0);
            ENTITY_LIST faces;
            get_faces(e, faces);
            if (faces.count() > 0 || !version_below(bv::v2140000)) {
                prepared.add(e);
            }
        } else if (is_entity_type(e, 0, FACE_TYPE)) {
            ENTITY_LIST one;
            one.add(e);
            BODY* body = nullptr;
            if (api_mk_by_faces(nullptr, one, body).ok() && body != nullptr) {
                prepared.add(body);
            }
        }
    }
    list.clear();
    for (int i = 0; i < prepared.count(); ++i) {
        list.add(prepared[i]);
    }
}

namespace {

// The one face of the entity when it has exactly one and it lies on a plane.
FACE* single_planar_face(ENTITY* e) {
    ENTITY_LIST faces;
    get_faces(e, faces);
    if (faces.count() != 1) {
        return nullptr;
    }
    auto* face = static_cast<FACE*>(faces[0]);
    SURFACE* s = zm_get_face_geometry(face);
    return s != nullptr && is_entity_type(s, 0, PLANE_TYPE) && s->has_equation() ? face : nullptr;
}

// Every vertex of the first face lies within resabs of a vertex of the
// second, and they have as many.
bool same_corners(FACE* a, FACE* b) {
    ENTITY_LIST va;
    ENTITY_LIST vb;
    get_vertices(a, va);
    get_vertices(b, vb);
    if (va.count() != vb.count()) {
        return false;
    }
    for (int i = 0; i < va.count(); ++i) {
        const QOR::position p = vertex_point(static_cast<VERTEX*>(va[i]));
        bool near = false;
        for (int j = 0; j < vb.count() && !near; ++j) {
            near = std::sqrt(squared_distance(p, vertex_point(static_cast<VERTEX*>(vb[j])))) <=
                   QOR::get_resabs();
        }
        if (!near) {
            return false;
        }
    }
    return true;
}

// The lump is one planar face the same as the one face of the body.
bool duplicates_body(LUMP* lump, ENTITY* body) {
    FACE* mine = single_planar_face(lump);
    FACE* theirs = mine == nullptr ? nullptr : single_planar_face(body);
    if (theirs == nullptr) {
        return false;
    }
    const QOR::box lump_box = zm_get_entity_box(lump);
    const QOR::box body_box = zm_get_entity_box(body);
    if (!(lump_box >> body_box) || !(body_box >> lump_box)) {
        return false;
    }
    const surface& s1 = zm_get_face_geometry(mine)->equation();
    const surface& s2 = zm_get_face_geometry(theirs)->equation();
    return same_surfaces(s1, mine->sense() == REVERSED, s2, theirs->sense() == REVERSED,
                         QOR::get_resnor()) &&
           same_corners(mine, theirs);
}

// The lumps of the body, taken off it.
qstd::qor_vector<LUMP*> take_lumps(BODY* body) {
    api_change_body_trans(body, nullptr, 0);
    qstd::qor_vector<LUMP*> lumps;
    for (LUMP* l = body->lump(); l != nullptr; l = l->next()) {
        lumps.push_back(l);
    }
    body->set_lump(nullptr);
    for (LUMP* l : lumps) {
        l->set_next(nullptr);
        l->set_body(nullptr);
    }
    return lumps;
}

}  // namespace

void zm_split_lumps_into_bodies(BODY* body, ENTITY_LIST& out) {
    const int first_new = out.count();
    for (LUMP* lump : take_lumps(body)) {
        bool duplicate = false;
        for (int i = first_new; i < out.count() && !duplicate; ++i) {
            duplicate = duplicates_body(lump, out[i]);
        }
        if (duplicate) {
            api_delent(lump);
            continue;
        }
        auto* single = new BODY;
        single->set_lump(lump);
        lump->set_body(single);
        out.add(single);
    }
}

void zm_merge_bodies(ENTITY_LIST& bodies, BODY*& target) {
    for (int i = 0; i < bodies.count(); ++i) {
        if (!is_entity_type(bodies[i], 0, BODY_TYPE) || bodies[i] == target) {
            continue;
        }
        for (LUMP* lump : take_lumps(static_cast<BODY*>(bodies[i]))) {
            if (target == nullptr) {
                target = new BODY;
            }
            lump->set_next(target->lump());
            target->set_lump(lump);
            lump->set_body(target);
        }
    }
}

// -------- feet, split tolerance, nearest edge --------

namespace {

// The spline behind an intcurve, or null for any other curve and for an
// intcurve without one.
const bs3_curve_def* spline_of(const curve& c) {
    if (c.type() != curve_type::intcurve) {
        return nullptr;
    }
    return static_cast<const intcurve&>(c).cur();
}

// The parameter moved by whole periods into [low, high] where it can be.
double into_period(const curve& c, double t, const QOR::interval& range) {
    if (!c.periodic()) {
        return t;
    }
    const double period = c.param_period();
    while (t < range.start_pt() && period > 0.0) {
        t += period;
    }
    while (t > range.end_pt() && period > 0.0) {
        t -= period;
    }
    return t;
}

}  // namespace

void zm_vertex_foot_on_edge(QOR::position& foot, EDGE* edge, VERTEX* vertex, int& inside) {
    const QOR::position p = vertex_point(vertex);
    foot = p;
    inside = 0;
    CURVE* entity = zm_get_edge_geometry(edge);
    if (entity == nullptr || !entity->has_equation()) {
        return;
    }
    const curve& c = entity->equation();
    double t = 0.0;
    const bool projected = zm_wrap_curve_point_perp(c, p, &foot, nullptr, nullptr, &t, 0) != 0;
    if (!projected || version_below(bv::v2210000)) {
        inside = zm_pos_within_edge(edge, foot);
        return;
    }
    const QOR::interval range = edge->curve_param_range();
    const double resmch = QOR::get_resmch();
    t = into_period(c, t, range);
    if (!(t > range.start_pt() + resmch && t < range.end_pt() - resmch)) {
        return;
    }
    inside = 1;
    const double mid = (range.start_pt() + range.end_pt()) / 2.0;
    const double nearer_end = t > mid + resmch ? range.end_pt() : range.start_pt();
    QOR::position end_point;
    if (zm_wrap_curve_eval_position(c, nearer_end, &end_point) != 0 &&
        zm_same_point(foot, end_point)) {
        inside = 0;
    }
}

double zm_split_tolerance(VERTEX* vertex, EDGE* edge, const ntq_stitch_options* options,
                          ENTITY_LIST& around) {
    const double pass_tol = options == nullptr ? 0.0 : options->current_tol;
    const double user = get_zm_split_tol().get_value();
    if (user > 0.0) {
        return user;
    }
    if (3.0 * pass_tol > 0.1) {
        return 0.1;
    }
    const double resabs = QOR::get_resabs();
    double f = std::min(1.0e6 * resabs, zm_edge_length(edge));
    const ATTRIB_ZM_ENT_STITCH_EDGE* own = find_edge_stitch_attrib(edge);
    auto foot_distance = [edge, own](VERTEX* v) {
        QOR::position foot;
        int inside = 0;
        if (own != nullptr) {
            const_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(own)->get_pt_perp_from_cache(v, foot, inside);
        } else {
            zm_vertex_foot_on_edge(foot, edge, v, inside);
        }
        return (vertex_point(v) - foot).len();
    };
    double d = foot_distance(vertex);
    if (around.count() == 0) {
        zm_get_edges_around_vertex(vertex, around);
    }
    int n = 1;
    for (int i = 0; i < around.count(); ++i) {
        auto* e = static_cast<EDGE*>(around[i]);
        ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
        if (a != nullptr && zm_is_edge_shared(e) != 0 && a->gap_size() >= 0.0) {
            ++n;
            d = std::max(d, a->gap_size());
        }
    }
    if (n >= 3) {
        f = std::min(f, 10000.0 * std::max(resabs, d));
    }
    for (int i = 0; i < around.count(); ++i) {
        auto* a = static_cast<EDGE*>(around[i]);
        if (a == edge || zm_get_edge_geometry(a) == nullptr) {
            continue;
        }
        const double g = zm_edge_length(a) / 3.0;
        if (!(g >= 0.0 && g < f) || zm_get_edge_geometry(edge) == nullptr) {
            continue;
        }
        const bool mergeable = zm_is_short_edge_mergeable(a, options) != 0;
        if (version_below(bv::v2220100) && mergeable) {
            continue;
        }
        ENTITY_LIST ends;
        zm_get_same_vertices(a->start(), ends);
        zm_get_same_vertices(a->end(), ends);
        double h = -1.0;
        for (int j = 0; j < ends.count(); ++j) {
            h = std::max(h, foot_distance(static_cast<VERTEX*>(ends[j])));
        }
        if (h >= 0.0 && h < g && (version_below(bv::v2220100) || !mergeable)) {
            f = g;
        }
    }
    return std::max(f, 3.0 * pass_tol);
}

namespace {

// The curve ends of the edge: its curve at the ends of its range.
bool edge_curve_ends(EDGE* edge, QOR::position& ca, QOR::position& cb) {
    CURVE* entity = zm_get_edge_geometry(edge);
    if (entity == nullptr || !entity->has_equation()) {
        return false;
    }
    if (version_below(bv::v2140000)) {
        ca = vertex_point(edge->start());
        cb = vertex_point(edge->end());
        return true;
    }
    const QOR::interval r = edge->param_range();
    const bool reversed = edge->sense() == REVERSED;
    const double ta = reversed ? -r.end_pt() : r.start_pt();
    const double tb = reversed ? -r.start_pt() : r.end_pt();
    return zm_wrap_curve_eval_position(entity->equation(), ta, &ca) != 0 &&
           zm_wrap_curve_eval_position(entity->equation(), tb, &cb) != 0;
}

bool boxes_meet_with_slack(const QOR::box& a, const QOR::box& b) {
    const double r = QOR::get_resabs();
    const QOR::position al = a.low();
    const QOR::position ah = a.high();
    const QOR::position bl = b.low();
    const QOR::position bh = b.high();
    for (int i = 0; i < 3; ++i) {
        if (!(bh.coordinate(i) + r > al.coordinate(i) && ah.coordinate(i) > bl.coordinate(i) - r)) {
            return false;
        }
    }
    return true;
}

// The edge of the coedge's next or previous coedge, null at an open end.
EDGE* neighbour_edge(COEDGE* c, bool next) {
    COEDGE* n = next ? c->next() : c->previous();
    return n == nullptr ? nullptr : n->edge();
}

// Whether a vertex whose foot lies near an end of an unshared edge splits
// the edge there rather than snapping to that end: only when the end's
// neighbour is long enough (or shared) that the split piece is worth it.
bool split_by_end_rule(EDGE* e, const QOR::position& foot, const QOR::position& s, double q) {
    if (zm_is_edge_shared(e) != 0) {
        return false;
    }
    COEDGE* c = e->coedge();
    const bool reversed = zm_get_coedge_sense(c) == REVERSED;
    EDGE* at_start = neighbour_edge(c, reversed);
    EDGE* at_end = neighbour_edge(c, !reversed);
    const double l_start = at_start == nullptr ? 0.0 : zm_edge_length(at_start);
    const double l_end = at_end == nullptr ? 0.0 : zm_edge_length(at_end);
    const double w = zm_get_entity_box(get_face_of_coedge(c)).diagonal();
    const QOR::position a = vertex_point(e->start());
    const QOR::position b = vertex_point(e->end());
    const bool old_form = version_below(bv::v2130000);
    const double z = old_form ? (s - a).len() : (foot - a).len();
    const double x = old_form ? (s - b).len() : (foot - b).len();
    const double resabs = QOR::get_resabs();
    const double r = x + z > resabs && std::fabs(z - x) / (x + z) < 0.1 ? 0.1 : 1.0;
    auto worth = [w, resabs, r](EDGE* n, double length, double near) {
        return n != nullptr && length > resabs &&
               (zm_is_edge_shared(n) != 0 || length > w / 20.0) && near / length > r / 10.0;
    };
    return (x > z && z <= q && worth(at_start, l_start, z)) ||
           (z > x && x <= q && worth(at_end, l_end, x));
}

}  // namespace

int get_closest_edge_from_list(VERTEX* v, const ENTITY_LIST& edges, VERTEX*& vertex_out,
                               EDGE*& edge_out, int& new_vertex_out, double tol,
                               const ntq_stitch_options* options, boxCache& cache) {
    const QOR::position s = vertex_point(v);
    const bool old_form = version_below(bv::v2140000);
    const QOR::box vertex_box = old_form ? zm_make_point_box(s, tol) : zm_get_vertex_box(v, tol);
    double best = 10.0 * tol;
    bool found = false;
    bool take_start = false;
    QOR::position best_foot;
    ENTITY_LIST around;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const QOR::box edge_box = old_form ? zm_get_edge_box(e, tol) : cache.get_edge_box(e, tol);
        if (vertex_box.empty() || edge_box.empty() ||
            !boxes_meet_with_slack(vertex_box, edge_box)) {
            continue;
        }
        QOR::position ca;
        QOR::position cb;
        if (!edge_curve_ends(e, ca, cb)) {
            continue;
        }
        QOR::position foot;
        int inside = 0;
        if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e)) {
            a->get_pt_perp_from_cache(v, foot, inside);
        } else {
            zm_vertex_foot_on_edge(foot, e, v, inside);
        }
        const double d_start = (s - vertex_point(e->start())).len();
        const double d_end = (s - vertex_point(e->end())).len();
        bool split = false;
        if (inside != 0) {
            const double q = zm_split_tolerance(v, e, options, around);
            const bool foot_near_end =
                !version_below(bv::v2130000) && ((foot - ca).len() < q || (foot - cb).len() < q);
            const bool near_end = foot_near_end || (s - ca).len() < q || (s - cb).len() < q;
            split = near_end ? split_by_end_rule(e, foot, s, q) : true;
        }
        const double d = split ? (s - foot).len() : std::min(d_start, d_end);
        if (d < tol && d < best) {
            best = d;
            edge_out = e;
            new_vertex_out = split ? 1 : 0;
            take_start = !split && d_end > d_start;
            best_foot = foot;
            found = true;
        }
    }
    if (!found) {
        return 0;
    }
    if (new_vertex_out == 1) {
        vertex_out = new VERTEX(new APOINT(best_foot));
    } else {
        vertex_out = take_start ? edge_out->start() : edge_out->end();
    }
    return 1;
}

// -------- the edge-pair comparison --------

namespace {

// The edge's range in its curve's parameters, clamped to the curve's own
// bounded ends when the curve is not periodic.
QOR::interval comparison_range(EDGE* e, const curve& c) {
    QOR::interval r = e->curve_param_range();
    if (version_below(bv::v2180000) || c.periodic()) {
        return r;
    }
    const QOR::interval own = c.param_range();
    double low = r.start_pt();
    double high = r.end_pt();
    if (own.bounded_below()) {
        low = std::max(low, own.start_pt());
    }
    if (own.bounded_above()) {
        high = std::min(high, own.end_pt());
    }
    return {low, high};
}

// The foot of p on c from a starting parameter, retried from the spline's
// own estimate when it lands farther than 3 tol on an intcurve; the nearer
// foot wins. False when the projection fails.
bool foot_on(const curve& c, const QOR::position& p, double start, double tol, QOR::position& foot,
             double& distance) {
    double actual = 0.0;
    if (zm_wrap_curve_point_perp(c, p, &foot, nullptr, &start, &actual, 0) == 0) {
        return false;
    }
    distance = (p - foot).len();
    const bs3_curve_def* spline = spline_of(c);
    if (distance <= 3.0 * tol || spline == nullptr) {
        return true;
    }
    double guess = bs3_curve_estimate_param(spline, p);
    if (static_cast<const intcurve&>(c).reversed()) {
        guess = -guess;
    }
    QOR::position again;
    if (zm_wrap_curve_point_perp(c, p, &again, nullptr, &guess, &actual, 0) == 0) {
        return false;
    }
    const double d = (p - again).len();
    if (d < distance) {
        foot = again;
        distance = d;
    }
    return true;
}

// The smallest distance between two position sets.
double nearest(const qstd::qor_vector<QOR::position>& a, const qstd::qor_vector<QOR::position>& b) {
    double best = std::numeric_limits<double>::infinity();
    for (const QOR::position& p : a) {
        for (const QOR::position& q : b) {
            best = std::min(best, (p - q).len());
        }
    }
    return best;
}

bool intcurve_without_spline(const curve& c) {
    return c.type() == curve_type::intcurve && spline_of(c) == nullptr;
}

}  // namespace

int are_two_edge_geom_almost_same(EDGE* e1, EDGE* e2, double tol, double& gap, double& deviation,
                                  double& end_gap, int& agree) {
    agree = 1;
    gap = deviation = end_gap = -1.0;
    CURVE* k1 = zm_get_edge_geometry(e1);
    CURVE* k2 = zm_get_edge_geometry(e2);
    if (k1 == nullptr || k2 == nullptr || !k1->has_equation() || !k2->has_equation()) {
        return 0;
    }
    const curve& c1 = k1->equation();
    const curve& c2 = k2->equation();
    const QOR::interval r1 = comparison_range(e1, c1);
    const QOR::interval r2 = comparison_range(e2, c2);
    const double f = (r1.start_pt() + r1.end_pt()) / 2.0;
    const double g = (r2.start_pt() + r2.end_pt()) / 2.0;

    // The two mid points on each other's curves, then the arc-length mid
    // points; the latest feet must lie within the edges.
    QOR::position f12;
    QOR::position f21;
    auto mutual_feet = [&](double t1, double t2) {
        QOR::position p1;
        QOR::position p2;
        double h = 0.0;
        double l = 0.0;
        if (zm_wrap_curve_eval_position(c1, t1, &p1) == 0 ||
            zm_wrap_curve_eval_position(c2, t2, &p2) == 0 || !foot_on(c2, p1, g, tol, f12, h) ||
            !foot_on(c1, p2, f, tol, f21, l)) {
            return false;
        }
        gap = deviation = std::max(gap, std::max(h, l));
        return deviation <= 3.0 * tol;
    };
    if (!mutual_feet(f, g)) {
        return 0;
    }
    const bool old_form = version_below(bv::v2140000);
    if (old_form || (!intcurve_without_spline(c1) && !intcurve_without_spline(c2))) {
        auto arc_mid = [](const curve& c, const QOR::interval& r, double fallback) {
            const double half = c.length(r.start_pt(), r.end_pt()) / 2.0;
            const double t = c.length_param(r.start_pt(), half);
            return t >= r.start_pt() && t <= r.end_pt() ? t : fallback;
        };
        if (!mutual_feet(arc_mid(c1, r1, f), arc_mid(c2, r2, g))) {
            return 0;
        }
    }
    if (zm_pos_within_edge_on_curve(e1, f21, c1) == 0 ||
        zm_pos_within_edge_on_curve(e2, f12, c2) == 0) {
        return 0;
    }

    // The ends: of the curves, and of the vertices the edges stand for.
    QOR::position a1;
    QOR::position b1;
    QOR::position a2;
    QOR::position b2;
    if (zm_wrap_curve_eval_position(c1, r1.start_pt(), &a1) == 0 ||
        zm_wrap_curve_eval_position(c1, r1.end_pt(), &b1) == 0 ||
        zm_wrap_curve_eval_position(c2, r2.start_pt(), &a2) == 0 ||
        zm_wrap_curve_eval_position(c2, r2.end_pt(), &b2) == 0) {
        return 0;
    }
    end_gap = std::max(std::min((a1 - a2).len(), (a1 - b2).len()),
                       std::min((b1 - b2).len(), (b1 - a2).len()));
    auto positions = [old_form](VERTEX* v) {
        return old_form ? qstd::qor_vector<QOR::position>{vertex_point(v)}
                        : zm_get_vertex_positions(v);
    };
    const auto s1 = positions(e1->start());
    const auto t1 = positions(e1->end());
    const auto s2 = positions(e2->start());
    const auto t2 = positions(e2->end());
    const double vertex_gap = std::max(std::min(nearest(s1, s2), nearest(s1, t2)),
                                       std::min(nearest(t1, t2), nearest(t1, s2)));
    end_gap = std::min(end_gap, vertex_gap);
    gap = end_gap;
    if (gap > tol) {
        return 0;
    }
    if (old_form) {
        return 1;
    }
    const double check_tol = std::max(get_ntq_max_stitch_tol().get_value(), tol);
    if (check_gap(c1, c2, r1, r2, check_tol, gap, deviation, 0, false)) {
        return 1;
    }
    if (!version_below(bv::v2160000)) {
        agree = 0;
    }
    return 0;
}

// -------- lumps that intersect, non-manifold vertices --------

int lump_lump_intersection_check(BODY* body, FACE*& f1, FACE*& f2) {
    int intersect = 0;
    const outcome result = api_frame(bb_type::api, [&] {
        qstd::qor_vector<ENTITY_LIST> lump_faces;
        for (LUMP* l = body->lump(); l != nullptr; l = l->next()) {
            lump_faces.emplace_back();
            get_faces(l, lump_faces.back());
        }
        for (std::size_t i = 0; i < lump_faces.size(); ++i) {
            for (std::size_t j = i + 1; j < lump_faces.size(); ++j) {
                for (int a = 0; a < lump_faces[i].count(); ++a) {
                    for (int b = 0; b < lump_faces[j].count(); ++b) {
                        auto* fa = static_cast<FACE*>(lump_faces[i][a]);
                        auto* fb = static_cast<FACE*>(lump_faces[j][b]);
                        BODY* cut = nullptr;
                        check_outcome(api_fafa_int(fa, fb, cut));
                        if (cut != nullptr) {
                            f1 = fa;
                            f2 = fb;
                            intersect = 1;
                            api_del_entity(cut);
                        }
                    }
                }
            }
        }
    });
    return result.ok() ? intersect : 1;
}

int zm_unzip_nonmanifold_vertices(BODY* body) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    ENTITY_LIST candidates;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (!is_nonmanifold(v)) {
            continue;
        }
        ENTITY_LIST edges;
        get_edges(v, edges);
        bool free_edge = false;
        bool nonmanifold = false;
        for (int j = 0; j < edges.count(); ++j) {
            auto* e = static_cast<EDGE*>(edges[j]);
            const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
            const bool unpaired = a == nullptr || a->is_paired() == 0;
            free_edge = free_edge || (unpaired && !has_raw_partner(e->coedge()));
            nonmanifold = nonmanifold || nonmanifold_edge(e);
        }
        ENTITY_LIST faces;
        get_faces(v, faces);
        if (free_edge && !nonmanifold && faces.count() > 1) {
            candidates.add(v);
        }
    }
    ENTITY_LIST made;
    for (int i = 0; i < candidates.count(); ++i) {
        unzip_nonmanifold_vertex(static_cast<VERTEX*>(candidates[i]), made);
    }
    if (made.count() == 0) {
        return 0;
    }
    topt_separate_body_shells(body);
    topt_separate_body_lumps(body, 0, nullptr);
    return 1;
}
