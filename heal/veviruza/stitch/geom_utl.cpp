// Topology edits at a vertex: splitting an edge there or at its middle,
// absorbing an edge into its neighbour, and the new curve entity of a curve
// value.

#include "heal/veviruza/stitch/geom_utl.hpp"

#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/stitch/geom_utl_impl.hpp"
#include "heal/veviruza/topclean/pcurve_refit.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/errors.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_split.hpp"

namespace {

constexpr const char* source_file = geom_utl_source_file;

[[noreturn]] void raise_unacceptable_model() {
    sys_error(veviruza_error_code(veviruza_error::UNACCEPTABLE_MODEL));
}

// The coedge next to c at its end away from v: beyond c's end when v is its
// start, before its start otherwise.
COEDGE* coedge_away_from(COEDGE* c, VERTEX* v) {
    return c->start() == v ? c->next() : c->previous();
}

void link_edge_of(COEDGE* c) {
    if (c != nullptr && c->edge() != nullptr) {
        zm_link_edge_to_vertices(c->edge());
    }
}

// One coedge of the kept edge and the coedge of the absorbed edge it meets
// at the shared vertex.
struct coedge_bypass {
    COEDGE* kept;
    COEDGE* gone;
    bool gone_before;  // gone precedes kept in its loop or wire
};

// Pairs every coedge of e2 with the coedge of e it meets at v, as the
// absorption will splice them. Empty when the two edges do not meet at v
// coedge by coedge with every coedge of e used once: bypassing anything
// then would tear a loop or leave one of e's coedges dangling.
qstd::qor_vector<coedge_bypass> plan_bypasses(EDGE* e, EDGE* e2, VERTEX* v) {
    ENTITY_LIST kept_ring;
    coedges_of_edge(e2, kept_ring);
    ENTITY_LIST gone_ring;
    coedges_of_edge(e, gone_ring);
    ENTITY_LIST used;
    qstd::qor_vector<coedge_bypass> plan;
    for (int i = 0; i < kept_ring.count(); ++i) {
        auto* c = static_cast<COEDGE*>(kept_ring[i]);
        const bool starts_at_v = c->start() == v;
        if (starts_at_v == (c->end() == v)) {
            return {};
        }
        COEDGE* gone = starts_at_v ? c->previous() : c->next();
        if (gone == nullptr || gone->edge() != e || used.lookup(gone) >= 0) {
            return {};
        }
        used.add(gone);
        plan.push_back({c, gone, starts_at_v});
    }
    if (used.count() != gone_ring.count()) {
        return {};
    }
    return plan;
}

// Takes `gone` out of its loop or wire, with `kept` in its place at v.
void bypass_coedge(const coedge_bypass& b) {
    merge_attrib(b.kept, b.gone);
    if (LOOP* loop = b.gone->loop(); loop != nullptr && loop->start() == b.gone) {
        loop->set_start(b.kept);
    }
    if (WIRE* wire = b.gone->wire(); wire != nullptr && wire->coedge() == b.gone) {
        wire->set_coedge(b.kept);
    }
    if (b.gone_before) {
        COEDGE* before = b.gone->previous();
        b.kept->set_previous(before);
        if (before != nullptr) {
            before->set_next(b.kept);
        }
    } else {
        COEDGE* after = b.gone->next();
        b.kept->set_next(after);
        if (after != nullptr) {
            after->set_previous(b.kept);
        }
    }
}

bool alone_in_face_loop(COEDGE* c) {
    return c != nullptr && (c->next() == c || c->previous() == c) && !is_WIRE(c->owner());
}

// Replaces a subset curve of the edge by its full curve, in a new entity so
// that other users of the old one keep their limit.
void unsubset_edge_curve(EDGE* edge) {
    CURVE* current = zm_get_edge_geometry(edge);
    if (current == nullptr || !current->has_equation() || !current->equation().subsetted()) {
        return;
    }
    std::unique_ptr<curve> full(current->equation().make_copy());
    full->unsubset();
    if (CURVE* entity = zm_make_curve_entity(*full)) {
        zm_set_edge_geometry(edge, entity);
    }
}

}  // namespace

CURVE* zm_make_curve_entity(const curve& c) {
    switch (c.type()) {
        case curve_type::straight:
            return new (source_file, __LINE__) STRAIGHT(static_cast<const straight&>(c));
        case curve_type::ellipse:
            return new (source_file, __LINE__) ELLIPSE(static_cast<const ellipse&>(c));
        case curve_type::intcurve:
            return new (source_file, __LINE__) INTCURVE(static_cast<const intcurve&>(c));
        default:
            return nullptr;
    }
}

int zm_split_edge_at_vertex(EDGE* e, VERTEX* v, EDGE*& out) {
    out = nullptr;
    EDGE* piece = vk_split_edge_at_vertex(e, v, nullptr, split_edge_options{1, -1.0});
    if (piece == nullptr) {
        return 0;
    }
    out = piece;
    refit_edge_pcurves_to_range(e);
    refit_edge_pcurves_to_range(piece);

    if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e)) {
        const QOR::position at_split = zm_get_vertex_position(v);
        if (ATTRIB_ZM_ENT_STITCH_EDGE* b = find_edge_stitch_attrib(piece)) {
            b->set_start(at_split);
            b->set_end(a->get_end());
            b->set_len(0.0);
        }
        a->set_end(at_split);
        a->set_len(0.0);
    }

    zm_link_edge_to_vertices(e);
    zm_link_edge_to_vertices(piece);
    if (e->coedge() != nullptr) {
        link_edge_of(coedge_away_from(e->coedge(), v));
    }
    if (piece->coedge() != nullptr) {
        link_edge_of(coedge_away_from(piece->coedge(), v));
    }
    return 1;
}

namespace {

qstd::qor_vector<coedge_bypass> checked_bypasses(EDGE* e, EDGE* e2, VERTEX* v) {
    if (e == nullptr || e2 == nullptr || v == nullptr || e == e2 || e->is_lost() || e2->is_lost() ||
        (e->start() != v && e->end() != v) || alone_in_face_loop(e->coedge())) {
        raise_unacceptable_model();
    }
    qstd::qor_vector<coedge_bypass> plan = plan_bypasses(e, e2, v);
    if (plan.empty() && (e->coedge() != nullptr || e2->coedge() != nullptr)) {
        raise_unacceptable_model();
    }
    return plan;
}

}  // namespace

void zm_raise_unless_absorbable(EDGE* e, EDGE* e2, VERTEX* v) {
    checked_bypasses(e, e2, v);
}

int zm_absorb_edge_at_vertex(EDGE* e, EDGE* e2, VERTEX* v) {
    const qstd::qor_vector<coedge_bypass> plan = checked_bypasses(e, e2, v);

    ENTITY_LIST around;
    zm_get_edges_around_vertex(v, around);
    const int edges_at_v = around.count();
    ATTRIB_ZM_ENT_STITCH_EDGE* a1 = find_edge_stitch_attrib(e);
    ATTRIB_ZM_ENT_STITCH_EDGE* a2 = find_edge_stitch_attrib(e2);
    // Measured before the edit: afterwards e2's own length is the sum.
    const double length1 = a1 != nullptr && a2 != nullptr ? a1->get_len() : 0.0;
    const double length2 = a1 != nullptr && a2 != nullptr ? a2->get_len() : 0.0;
    const double gap1 = a1 != nullptr && a2 != nullptr ? a1->gap_size() : -1.0;
    const double gap2 = a1 != nullptr && a2 != nullptr ? a2->gap_size() : -1.0;

    merge_attrib(e2, e);
    // e2 now runs further: its stored range and box no longer hold.
    e2->set_param_range(nullptr, 1);
    e2->set_bound(nullptr);
    for (const coedge_bypass& b : plan) {
        bypass_coedge(b);
    }

    VERTEX* w = e->start() == v ? e->end() : e->start();
    const bool e2_starts_at_v = e2->start() == v;
    if (e2_starts_at_v) {
        e2->set_start(w);
    } else {
        e2->set_end(w);
    }
    if (w != nullptr && w->edge_linked(e)) {
        w->delete_edge(e);
        w->add_edge(e2);
    }
    if (a2 != nullptr) {
        if (a1 != nullptr) {
            const QOR::position w_recorded = e->start() == w ? a1->get_start() : a1->get_end();
            if (e2_starts_at_v) {
                a2->set_start(w_recorded);
            } else {
                a2->set_end(w_recorded);
            }
        }
        a2->set_len(length1 > 0.0 && length2 > 0.0 ? length1 + length2 : 0.0);
        if (gap2 > 0.0 && gap1 > 0.0 && gap2 < gap1) {
            a2->set_gap(gap1);
        }
    }

    // v goes with its last two edges, unless e was closed and e2 still ends
    // there. Otherwise its links to both edges go, and the edges still at it
    // (e2 among them, below, after a closed e) link it again.
    if (edges_at_v == 2 && w != v) {
        v->lose();
    } else {
        v->delete_edge(e);
        v->delete_edge(e2);
        for (int i = 0; i < around.count(); ++i) {
            auto* other = static_cast<EDGE*>(around[i]);
            if (other != e && other != e2 && (other->start() == v || other->end() == v)) {
                zm_link_edge_to_vertices(other);
            }
        }
    }
    for (const coedge_bypass& b : plan) {
        b.gone->lose();
    }
    if (a1 != nullptr && a1->partner_edge() != nullptr) {
        a1->set_partner_edge(nullptr);
    }
    e->lose();
    zm_link_edge_to_vertices(e2);
    unsubset_edge_curve(e2);
    return 1;
}

namespace {

// The parameter of the middle of the edge's curve: half a period on from
// the start vertex on a periodic curve, else the middle of the curve's
// range (of the edge's range on a curve without bounds).
bool middle_param(EDGE* e, const curve& c, double& t) {
    if (c.periodic()) {
        double start = 0.0;
        if (!zm_wrap_curve_param(c, &start, zm_get_vertex_position(e->start()), nullptr)) {
            return false;
        }
        t = start + c.param_period() / 2.0;
        return true;
    }
    const QOR::interval range =
        c.param_range().bounded() ? c.param_range() : e->curve_param_range();
    if (!range.bounded() || range.empty()) {
        return false;
    }
    t = (range.low() + range.high()) / 2.0;
    return true;
}

}  // namespace

int zm_insert_mid_vertex(EDGE* e, EDGE*& out) {
    out = nullptr;
    CURVE* entity = e == nullptr ? nullptr : zm_get_edge_geometry(e);
    if (entity == nullptr || !entity->has_equation() || e->start() == nullptr) {
        return 0;
    }
    const curve& c = entity->equation();
    double t = 0.0;
    QOR::position mid;
    if (!middle_param(e, c, t) || !zm_wrap_curve_eval_position(c, t, &mid) ||
        !zm_pos_within_edge(e, mid)) {
        return 0;
    }
    auto* v = new (source_file, __LINE__) VERTEX(new (source_file, __LINE__) APOINT(mid));
    if (zm_split_edge_at_vertex(e, v, out) == 0) {
        v->lose();
        return 0;
    }
    auto* a = new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_VERTEX(v);
    a->set_from_closed_edge_split(1);
    return 1;
}

int zm_split_edge_at_mid(EDGE* e, EDGE*& out, double tol) {
    out = nullptr;
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr || zm_is_near_closed_edge(e, tol) == 0 ||
        zm_is_small_edge(e, tol) != 0) {
        return 0;
    }
    return zm_insert_mid_vertex(e, out);
}
