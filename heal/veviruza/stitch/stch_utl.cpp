/*
 * Answers questions about vertices, edges and bodies while separate sheets are being stitched.
 * Topology queries read the kernel's partner pointers first and the stitch attributes second, so
 * two edges paired only on record already behave as one; the vertex queries get this by walking
 * coedge fans through zm_get_partner_coedge. Parameter queries project edge ends, recorded or
 * actual, onto a curve and then order the results along the edge. The body functions prepare the
 * input, split it into bodies of one lump each and gather lumps again, moving the lumps themselves
 * rather than copying them. Several functions keep an older behaviour below certain versions.
 */
#include "heal/veviruza/stitch/stch_utl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/stch_pair_impl.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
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

using namespace stch_utl_detail;

// -------- shared edges, partner coedges --------

int zm_is_edge_shared(EDGE* edge) {
    if (edge == nullptr) {
        return 0;
    }
    // A real partner in the topology settles the question without an attribute lookup. The
    // attribute matters for edges that are paired on record while their coedges are still
    // unlinked.
    if (has_raw_partner(edge->coedge())) {
        return 1;
    }
    const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
    return a == nullptr ? 0 : a->is_paired();
}

// The result may belong to a different edge than the argument, since a recorded pair keeps two
// edges. Callers that go on walking from it must therefore find out which way it runs, as
// partner_runs_same_way does, instead of comparing senses.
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
    // Reached with no usable partner, so this yields null or the coedge itself. The fan walk tests
    // for both as the border of a fan.
    return coedge->partner();
}

// -------- the same vertices --------

bool stch_utl_detail::partner_runs_same_way(COEDGE* c, COEDGE* p) {
    if (p->edge() == c->edge()) {
        return p->sense() == c->sense();
    }
    // A closed edge has one vertex at both ends, so where its ends lie says nothing about
    // direction and the directions of the pair are compared instead. When that comparison finds no
    // answer, the partner is taken to run the opposite way.
    if (p->start() == p->end()) {
        const stch_pair_detail::closed_pair_directions d =
            stch_pair_detail::compare_closed_pair_directions(c->edge(), p->edge(), c, p);
        return d.found && d.coedges_same_way;
    }
    // Swapping the arguments puts the closed edge in second place, where the test above catches
    // it, so the recursion goes one level deep at most.
    if (c->start() == c->end()) {
        return partner_runs_same_way(p, c);
    }
    return stch_pair_detail::open_pair_runs_same_way(c, p);
}

void zm_get_same_vertices(VERTEX* vertex, ENTITY_LIST& list) {
    if (vertex == nullptr) {
        return;
    }
    walk_vertex_fans(vertex, [&list](VERTEX* w) {
        if (w != nullptr) {
            list.add(w);
        }
        // Answering false keeps the walk going through all the fans, so the list ends up with the
        // complete set.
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
    // Both forms walk the fans of v alone. The older one collects the whole set before looking for
    // w, while the newer one stops at the first hit and builds no list.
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
    // The vertex's own entry takes precedence over an equivalent one, and finding it here spares
    // the fan walk.
    const int direct = list.lookup(vertex);
    if (direct >= 0) {
        return direct;
    }
    ENTITY_LIST same;
    zm_get_same_vertices(static_cast<VERTEX*>(vertex), same);
    // The order of the walk decides, not the order of the list: if the walk meets A and then B,
    // and the list holds B at 0 and A at 3, the answer is 3.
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
    qstd::qor_vector<QOR::position> scratch;
    // The returned value is copied out before scratch goes away, so the caller may keep it even
    // when the points came from the attribute.
    return zm_vertex_positions_in(vertex, scratch);
}

// The result may refer to scratch, so scratch must outlive it and must not be passed in again
// while the earlier result is in use. The vertex attribute's set leaves scratch untouched.
const qstd::qor_vector<QOR::position>& zm_vertex_positions_in(
    VERTEX* vertex, qstd::qor_vector<QOR::position>& scratch) {
    if (ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a = find_vertex_geombuild_attrib(vertex)) {
        return a->get_vertex_positions();
    }
    scratch = zm_vertex_position_set(vertex);
    return scratch;
}

int zm_vertices_share_edge(VERTEX* v, VERTEX* w) {
    for (int i = 0; i < v->count_edges(); ++i) {
        if (w->edge_linked(v->edge(i))) {
            return 1;
        }
    }
    return 0;
}

// Compares every point of v with every point of each candidate, in squared distances to avoid
// roots. The candidates must all be vertices, as they are cast unchecked. When nothing qualifies,
// out keeps the value it had.
int get_closest_vertex_from_list(VERTEX* v, const ENTITY_LIST& candidates, VERTEX*& out, double tol,
                                 int allow_self) {
    const bool old_form = version_below(bv::v2140000);
    // The older form compares the vertex points alone.
    const auto positions_of = [old_form](VERTEX* x, qstd::qor_vector<QOR::position>& scratch)
        -> const qstd::qor_vector<QOR::position>& {
        if (old_form) {
            scratch.assign(1, zm_get_vertex_position(x));
            return scratch;
        }
        return zm_vertex_positions_in(x, scratch);
    };
    // Two buffers are needed because own is read throughout the loop while their_scratch is
    // refilled for each candidate.
    qstd::qor_vector<QOR::position> own_scratch;
    qstd::qor_vector<QOR::position> their_scratch;
    const qstd::qor_vector<QOR::position>& own = positions_of(v, own_scratch);
    const double tol2 = tol * tol;
    const double resabs2 = QOR::get_resabs() * QOR::get_resabs();
    // Starts well above the limit so that the first pair within tol is accepted: with tol 0.01 the
    // limit is 0.0001 and best begins at 0.01. From then on best is the tighter bound.
    double best = 100.0 * tol2;
    bool found = false;
    bool self_seen = false;
    for (int i = 0; i < candidates.count(); ++i) {
        auto* w = static_cast<VERTEX*>(candidates[i]);
        // The vertex would win at distance zero, so it is set aside and used only if no other
        // candidate is found. With allow_self at 0 it is compared like any other candidate.
        if (allow_self != 0 && w == v) {
            self_seen = true;
            continue;
        }
        const qstd::qor_vector<QOR::position>& theirs = positions_of(w, their_scratch);
        for (const QOR::position& p : own) {
            for (const QOR::position& q : theirs) {
                const double h = QOR::distance_sq(p, q);
                if (h < tol2 && h < best) {
                    out = w;
                    // From version 2220200 on, a near tie goes to the candidate that shares no
                    // edge with v, if the present choice does share one. Joining v to a neighbour
                    // along an edge would collapse that edge.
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
    // Only the value 1 asks for recorded ends; any other value, or an edge without the attribute,
    // gives the vertex points.
    const ATTRIB_ZM_ENT_STITCH_EDGE* a =
        use_recorded == 1 ? find_edge_stitch_attrib(edge) : nullptr;
    if (a != nullptr) {
        p0 = a->get_start();
        p1 = a->get_end();
        return;
    }
    p0 = zm_get_vertex_position(edge->start());
    p1 = zm_get_vertex_position(edge->end());
}

namespace {

// The curve's point at t + L coincides with its point at t.
bool closes_over_range(const curve& c, double t, double length) {
    QOR::position a;
    QOR::position b;
    return zm_wrap_curve_eval_position(c, t, &a) != 0 &&
           zm_wrap_curve_eval_position(c, t + length, &b) != 0 &&
           QOR::distance_sq(a, b) < QOR::get_resabs() * QOR::get_resabs();
}

}  // namespace

// The results are parameters of the curve, not of the edge, so on a reversed edge t0 is normally
// the larger one. Either output may already have been written when 0 is returned.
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
    // Both ends project to one parameter, which cannot tell a full turn from no length, or
    // contradicts ends that lie apart. The edge's own parameters decide instead; those of a
    // reversed edge are the curve's negated, hence the sign change.
    if (std::fabs(t0 - t1) < QOR::get_resabs() &&
        (std::sqrt(QOR::distance_sq(ps, pe)) > QOR::get_resabs() || c.periodic())) {
        t0 = reversed ? -edge->start_param() : edge->start_param();
        t1 = reversed ? -edge->end_param() : edge->end_param();
        return 1;
    }
    const double a = reversed ? -t0 : t0;
    const double b = reversed ? -t1 : t1;
    // The edge runs through the closure. On a circle of length 6.28, a forward edge from 5 to 1
    // gets t1 = 7.28. A reversed edge from 1 to 5 compares as -1 and -5, so t0 grows to 7.28 and
    // the edge runs down to 5. A curve that does not close over its range is left unshifted.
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
    // Besides giving the range, success here guarantees that the edge has a curve with an
    // equation, which is dereferenced below without another test.
    if (ntq_get_params_of_edge(edge, u0, u1, 1) == 0) {
        return 0;
    }
    const double length = other.param_range().length();
    if (zm_wrap_curve_param(other, &t0, ps, nullptr) == 0 ||
        zm_wrap_curve_param(other, &t1, pe, nullptr) == 0) {
        return 0;
    }
    const curve& own = zm_get_edge_geometry(edge)->equation();
    // The middle lies on the edge only because u0 and u1 already run through the closure: 5 and
    // 7.28 give 6.14, while 5 and 1 would give 3, on the opposite arc.
    const double m = (u0 + u1) / 2.0;
    QOR::position at;
    if (zm_wrap_curve_eval_position(own, m, &at) != 0) {
        const QOR::vector d_own = own.eval_direction(m);
        double t_other = 0.0;
        // The curves run against each other at the middle of the edge, so the two parameters trade
        // places and t0 then belongs to the edge's end. If a projection or evaluation fails, the
        // order stays as projected.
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

// Results are gathered in a second list because the input is read while they are made. Entities
// that are neither body nor face drop out of the list, as do faces for which no body could be
// made. Below version 2140000, so do bodies without faces.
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
        const QOR::position p = zm_get_vertex_position(static_cast<VERTEX*>(va[i]));
        bool near = false;
        for (int j = 0; j < vb.count() && !near; ++j) {
            near =
                std::sqrt(QOR::distance_sq(
                    p, zm_get_vertex_position(static_cast<VERTEX*>(vb[j])))) <= QOR::get_resabs();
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
    // The body is examined only if the lump qualifies, so one null test afterwards covers both
    // faces. It also guarantees the surface equations read further down.
    FACE* theirs = mine == nullptr ? nullptr : single_planar_face(body);
    if (theirs == nullptr) {
        return false;
    }
    const QOR::box lump_box = zm_get_entity_box(lump);
    const QOR::box body_box = zm_get_entity_box(body);
    // The boxes must pass the test in both directions, a cheap way to reject most pairs before
    // surfaces and corners are compared.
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
    // The transform belongs to the body, so it has to be applied to the geometry before the lumps
    // leave; otherwise they would lose their placement.
    api_change_body_trans(body, nullptr, 0);
    qstd::qor_vector<LUMP*> lumps;
    for (LUMP* l = body->lump(); l != nullptr; l = l->next()) {
        lumps.push_back(l);
    }
    body->set_lump(nullptr);
    // Links are cut only after the whole chain has been collected, since clearing next during the
    // walk would end it early. The lumps then belong to no body, and the caller must attach or
    // delete each one.
    for (LUMP* l : lumps) {
        l->set_next(nullptr);
        l->set_body(nullptr);
    }
    return lumps;
}

}  // namespace

void zm_split_lumps_into_bodies(BODY* body, ENTITY_LIST& out) {
    // Only bodies made by this call are searched for duplicates; entries already in out are never
    // compared.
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
        // Passing over target keeps its own lumps from being detached and put back in a different
        // order.
        if (!is_entity_type(bodies[i], 0, BODY_TYPE) || bodies[i] == target) {
            continue;
        }
        for (LUMP* lump : take_lumps(static_cast<BODY*>(bodies[i]))) {
            // Created only once there is a lump to hold, so target stays null if the listed bodies
            // have none.
            if (target == nullptr) {
                target = new BODY;
            }
            // Each lump goes to the front of the chain, which reverses the order: lumps 1, 2, 3 of
            // a body end up as 3, 2, 1 ahead of what target already held.
            lump->set_next(target->lump());
            target->set_lump(lump);
            lump->set_body(target);
        }
    }
}
