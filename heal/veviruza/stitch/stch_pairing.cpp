// Pairing the free edges that run between matched vertices, and the
// tolerance a candidate pair is compared at.
#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

SHELL* shell_of(COEDGE* coedge) {
    FACE* face = get_face_of_coedge(coedge);
    return face == nullptr ? nullptr : get_owner_shell(face);
}

// The face normal at the coedge's end that lies at the vertex (its start
// when it starts there, else its end).
QOR::unit_vector normal_at(COEDGE* coedge, VERTEX* vertex) {
    return coedge->start() == vertex ? coedge_start_norm(coedge) : coedge_end_norm(coedge);
}

// Two edges of one shell take the box tolerance only when their faces turn
// opposite normals to each other at the matched ends: folded back onto each
// other, as across a gap, rather than meeting at an angle.
bool uses_box_tolerance(EDGE* e1, EDGE* e2, VERTEX* p, VERTEX* q,
                        const ntq_stitch_options* options) {
    if (options == nullptr || options->use_box_tol != 0) {
        return true;
    }
    COEDGE* c1 = e1->coedge();
    COEDGE* c2 = e2->coedge();
    if (c1 == nullptr || c2 == nullptr || shell_of(c1) != shell_of(c2)) {
        return true;
    }
    return QOR::antiparallel(normal_at(c1, p), normal_at(c2, q), 0.1);
}

// The smaller of the gaps at which e1's ends were matched: p and q are the
// vertices of the other edge matched with e1's start and end.
double nearer_matched_end_gap(EDGE* e1, VERTEX* p, VERTEX* q) {
    if (p == nullptr || q == nullptr) {
        return 0.0;
    }
    return std::fmin((e1->start_pos() - p->position()).len(),
                     (e1->end_pos() - q->position()).len());
}

// The farther of the gaps at which e1's ends were matched.
double farther_matched_end_gap(EDGE* e1, VERTEX* p, VERTEX* q) {
    return std::fmax((e1->start_pos() - p->position()).len(),
                     (e1->end_pos() - q->position()).len());
}

bool is_unpaired_candidate(EDGE* c, EDGE* e, const ENTITY_LIST& EA, const ENTITY_LIST& EB) {
    return c != e && zm_is_edge_shared(c) == 0 && !EA.contains(c) && !EB.contains(c);
}

}  // namespace

double zm_pair_stitch_tolerance(EDGE* e1, EDGE* e2, VERTEX* p, VERTEX* q,
                                const ntq_stitch_options* options) {
    const bool use_box = uses_box_tolerance(e1, e2, p, q, options);
    ATTRIB_ZM_ENT_STITCH_EDGE* a1 = find_edge_stitch_attrib(e1);
    ATTRIB_ZM_ENT_STITCH_EDGE* a2 = find_edge_stitch_attrib(e2);
    const auto box_term = [use_box](ATTRIB_ZM_ENT_STITCH_EDGE* a) {
        return use_box && a != nullptr ? a->box_tol() : -1.0;
    };
    const auto length_term = [](ATTRIB_ZM_ENT_STITCH_EDGE* a) {
        return a != nullptr ? a->get_len() : -1.0;
    };
    const double bt = std::fmin(box_term(a1), box_term(a2));
    const double lt = std::fmin(length_term(a1), length_term(a2)) / 3.0;
    double t = (bt > 0.0 || version_below(bv::v2210200)) ? std::fmin(bt, lt) : lt;
    // The box tolerance keeps a small face's edges from taking a partner
    // that strays further from them than the face is large; but below the
    // gap at which the pair's nearer ends were matched, no comparison could
    // ever take the pair, at any pass, and the face would be lost. So the
    // pair is compared at that gap, within a third of the shorter length
    // still, and the edges must agree along their length within it.
    const double matched = std::fmin(nearer_matched_end_gap(e1, p, q) + QOR::get_resabs(), lt);
    if (t > 0.0 && matched > t) {
        t = matched;
    }
    // A copy of e1 moved as a whole further than a third of its length is
    // still plainly its copy: the faces were moved apart, not the edge
    // bent. It is compared at the gap its ends were matched at, up to the
    // box tolerance still.
    const double current = options == nullptr ? 0.0 : options->current_tol;
    if (t > 0.0 && p != nullptr && q != nullptr) {
        const double whole = farther_matched_end_gap(e1, p, q) + QOR::get_resabs();
        if (whole > t && whole <= (bt > 0.0 ? bt : current) &&
            stch_utl_detail::moved_as_a_whole(e1, e2, p, q)) {
            t = whole;
        }
    }
    return t > 0.0 && t <= current ? t : current;
}

int zm_closest_free_edge_by_midpoint(EDGE* e, ENTITY_LIST& candidates, ENTITY_LIST& EA,
                                     ENTITY_LIST& EB) {
    const QOR::position mid = edge_mid_pos(e);
    const double resabs = QOR::get_resabs();
    const double resmch = QOR::get_resmch();
    double best = 1000.0;
    int index = 0;
    for (int i = 0; i < candidates.count(); ++i) {
        auto* c = static_cast<EDGE*>(candidates[i]);
        if (c == nullptr || !is_unpaired_candidate(c, e, EA, EB)) {
            continue;
        }
        CURVE* entity = zm_get_edge_geometry(c);
        if (entity == nullptr || !entity->has_equation()) {
            continue;
        }
        const curve& cu = entity->equation();
        const QOR::interval range = c->curve_param_range();
        const double guess = range.mid_pt();
        QOR::position foot;
        double t = 0.0;
        if (zm_wrap_curve_point_perp(cu, mid, &foot, nullptr, &guess, &t, 0) == 0) {
            continue;
        }
        t = stch_utl_detail::into_period(cu, t, range.widened(resmch));
        const double distance = (mid - foot).len();
        if (range.contains(t) && best > distance + resabs) {
            index = i;
            best = distance;
        }
    }
    return index;
}

void zm_pair_free_edges_of_matched_vertices(ENTITY_LIST& VA, ENTITY_LIST& VB, ENTITY_LIST& EA,
                                            ENTITY_LIST& EB, const ntq_stitch_options* options) {
    ENTITY_LIST around;
    for (int i = 0; i < VA.count(); ++i) {
        if (auto* v = static_cast<VERTEX*>(VA[i])) {
            zm_get_edges_around_vertex(v, around);
        }
    }
    const bool nearest_first = !version_below(bv::v2170000);
    for (int n = 0; n < around.count(); ++n) {
        auto* e = static_cast<EDGE*>(around[n]);
        if (e == nullptr || zm_is_edge_shared(e) != 0 || EA.contains(e) || EB.contains(e)) {
            continue;
        }
        const int i = zm_lookup_vertex_in_list(e->start(), VA);
        const int k = zm_lookup_vertex_in_list(e->end(), VA);
        if (i < 0 || k < 0) {
            continue;
        }
        auto* p = static_cast<VERTEX*>(VB[i]);
        auto* q = static_cast<VERTEX*>(VB[k]);
        ENTITY_LIST between;
        zm_get_edges_between_vertices(p, q, between);
        qstd::qor_vector<EDGE*> order;
        for (int j = 0; j < between.count(); ++j) {
            order.push_back(static_cast<EDGE*>(between[j]));
        }
        if (nearest_first && order.size() > 1) {
            const int front = zm_closest_free_edge_by_midpoint(e, between, EA, EB);
            if (front != 0) {
                std::rotate(order.begin(), order.begin() + front, order.begin() + front + 1);
            }
        }
        for (EDGE* e2 : order) {
            if (e2 == nullptr || !is_unpaired_candidate(e2, e, EA, EB)) {
                continue;
            }
            double gap = -1.0;
            const double tol = zm_pair_stitch_tolerance(e, e2, p, q, options);
            if (zm_are_edges_almost_same(e, e2, tol, gap) != 0) {
                EA.add(e);
                EB.add(e2);
                break;
            }
        }
    }
}
