// Merge mode of the coedge-pair merge: the second coedge's edge is merged
// into the first coedge's edge, which survives with its curve.

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_pair_impl.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// Each end vertex of e2 that reaches e1 through its coedge fan, or is an
// end of e1 already, takes e1 in place of e2 in its edge links.
void move_vertex_links(EDGE* e1, EDGE* e2) {
    for (VERTEX* v : {e2->start(), e2->end()}) {
        if (v == nullptr) {
            continue;
        }
        const bool reaches =
            zm_is_edge_in_vertex_group(v, e2, e1) != 0 || v == e1->start() || v == e1->end();
        if (reaches && v->edge_linked(e2)) {
            v->delete_edge(e2);
            v->add_edge(e1);
        }
    }
}

// The coedges of the partner ring through c, each once.
qstd::qor_vector<COEDGE*> partner_ring(COEDGE* c) {
    qstd::qor_vector<COEDGE*> ring;
    COEDGE* x = c;
    do {
        ring.push_back(x);
        x = x->partner_or_null();
    } while (x != nullptr && x != c && ring.size() < 1000000);
    return ring;
}

// The glue tolerances and attributes of e2 go to e1, and e2 is lost.
void absorb_edge(EDGE* e1, EDGE* e2) {
    double glue[3];
    e2->get_glue_tolerances(glue[0], glue[1], glue[2]);
    increase_known_tolerances(e1, e2);
    merge_attrib(e1, e2);
    e2->lose();
    const double resmch = QOR::get_resmch();
    if (glue[0] > resmch || glue[1] > resmch || glue[2] > resmch) {
        e1->set_glue_tolerances(glue[0], glue[1], glue[2]);
    }
}

// Joins the partner rings of c1 and c2 (their partners taken before the
// merge) into one ring.
void join_partner_rings(COEDGE* c1, COEDGE* c2, COEDGE* p1, COEDGE* p2) {
    if (p1 == nullptr) {
        c1->set_partner(p2 != nullptr ? p2 : c2);
        c2->set_partner(c1);
    } else if (p2 != nullptr) {
        c1->set_partner(p2);
        c2->set_partner(p1);
    } else {
        c2->set_partner(p1);
        c1->set_partner(c2);
    }
}

// c2's pcurve made again on its new range: the spline cut to the part that
// served the old edge, reparametrised onto the surviving edge's range.
void remake_pcurve(COEDGE* c2, FACE* f2, const QOR::interval& old_range, double max_tol) {
    PCURVE* old = zm_get_coedge_geometry(c2);
    SURFACE* surface = zm_get_face_geometry(f2);
    if (old == nullptr || !old->has_equation() || old->equation().cur() == nullptr ||
        surface == nullptr || !surface->has_equation()) {
        return;
    }
    const pcurve& pc = old->equation();
    const QOR::interval range = c2->param_range();
    // The pcurve's spline already runs in the pcurve's direction.
    bs2_curve_owner spline(bs2_curve_copy(pc.cur()));
    const QOR::interval spline_range = bs2_curve_range(spline.get());
    const double knottol = bs2_curve_knottol();
    if (old_range.low() - spline_range.low() > knottol ||
        spline_range.high() - old_range.high() > knottol) {
        spline.reset(bs2_curve_subset(spline.get(), old_range & spline_range));
    }
    bs2_curve_reparam(spline.get(), range.low(), range.high());
    // The pcurve takes the spline over once it is made.
    pcurve remade(spline.get(), QOR::get_resfit(), surface->equation());
    static_cast<void>(spline.release());
    remade.shift(pc.offset());
    zm_set_coedge_geometry(c2, new PCURVE(remade));
    zm_check_remade_pcurve(c2, max_tol);
}

}  // namespace

namespace stch_pair_detail {

int merge_coedge_pair(COEDGE* c1, COEDGE* c2, const QOR::interval& e2_range,
                      const closed_pair_directions& directions, ntq_stitch_options* options,
                      ENTITY_LIST* split_vertices) {
    EDGE* e1 = c1->edge();
    EDGE* e2 = c2->edge();
    FACE* f1 = get_face_of_coedge(c1);
    FACE* f2 = get_face_of_coedge(c2);
    COEDGE* p1 = c1->partner_or_null();
    COEDGE* p2 = c2->partner_or_null();

    move_vertex_links(e1, e2);
    bool keep_senses = false;
    if (c2->start() == c2->end()) {
        ntq_stitch_replace_vertex(e2->start(), e1->start(), e2, split_vertices);
        keep_senses = directions.edges_same_way;
    } else {
        ntq_stitch_replace_vertex(c2->start(), c1->end(), e2, split_vertices);
        ntq_stitch_replace_vertex(c2->end(), c1->start(), e2, split_vertices);
        keep_senses = c1->sense() != c2->sense();
    }
    // The older stitch turned the coedges through the geometry accessor,
    // which also resets their geometry-building attributes.
    const bool through_accessor = version_below(bv::v2140000);
    for (COEDGE* c : partner_ring(c2)) {
        if (!keep_senses && through_accessor) {
            zm_set_coedge_sense(c, reversed(c->sense()));
        } else if (!keep_senses) {
            c->set_sense(reversed(c->sense()));
        }
        c->set_edge(e1);
    }
    absorb_edge(e1, e2);
    join_partner_rings(c1, c2, p1, p2);
    remake_pcurve(c2, f2, e2_range, options != nullptr ? options->max_tol : 0.0);

    reset_boxes(e1->start());
    if (e1->end() != e1->start()) {
        reset_boxes(e1->end());
    }
    sort_coedges(e1);
    if (version_below(bv::v2210000)) {
        return 1;
    }
    if (f1 != nullptr) {
        lop_change_attrib(f1);
    }
    if (f2 != nullptr) {
        lop_change_attrib(f2);
    }
    return 1;
}

}  // namespace stch_pair_detail
