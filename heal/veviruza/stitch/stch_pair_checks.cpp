// The checks before a coedge pair is recorded or merged: the directions of
// the two coedges, a pair that would close its loop into a sliver, and two
// faces that lie on top of each other.

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_pair_impl.hpp"
#include "heal/veviruza/stitch/stch_pass_faces.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/sliver_faces.hpp"

namespace stch_pair_detail {

namespace {

QOR::vector in_sense(const QOR::vector& v, bool keep) {
    return keep ? v : -v;
}

}  // namespace

closed_pair_directions compare_closed_pair_directions(EDGE* e1, EDGE* e2, COEDGE* c1, COEDGE* c2) {
    closed_pair_directions out;
    CURVE* curve1 = zm_get_edge_geometry(e1);
    CURVE* curve2 = zm_get_edge_geometry(e2);
    if (curve1 == nullptr || curve2 == nullptr || !curve1->has_equation() ||
        !curve2->has_equation()) {
        return out;
    }
    const bool e1_reversed = e1->sense() == REVERSED;
    const double mid = e1->param_range().mid_pt();
    const double m = e1_reversed ? -mid : mid;
    const curve& first = curve1->equation();
    const QOR::position p1 = first.eval_position(m);
    QOR::vector d1 = first.eval_direction(m);
    QOR::position foot;
    QOR::unit_vector tangent;
    if (zm_wrap_curve_point_perp(curve2->equation(), p1, &foot, &tangent, nullptr, nullptr, 0) ==
        0) {
        return out;
    }
    d1 = in_sense(d1, !e1_reversed);
    QOR::vector d2 = in_sense(tangent, e2->sense() != REVERSED);
    out.found = true;
    out.edges_same_way = QOR::dot(d1, d2) > 0.0;
    d1 = in_sense(d1, c1->sense() != REVERSED);
    d2 = in_sense(d2, c2->sense() != REVERSED);
    out.coedges_same_way = QOR::dot(d1, d2) > 0.0;
    return out;
}

bool coedges_run_same_way_by_ends(COEDGE* c1, COEDGE* c2) {
    const QOR::position a1 = zm_get_vertex_position(c1->start());
    const QOR::position b1 = zm_get_vertex_position(c1->end());
    const QOR::position a2 = zm_get_vertex_position(c2->start());
    const QOR::position b2 = zm_get_vertex_position(c2->end());
    const double starts = (a1 - a2).len();
    return (a1 - b2).len() > starts && (a2 - b1).len() > starts;
}

bool same_loop_pair_leaves_sliver(COEDGE* c1, FACE* f1, double tol) {
    ENTITY_LIST slivers;
    ENTITY_LIST others;
    const double resabs = QOR::get_resabs();
    const outcome found = api_detect_sliver_faces(
        f1, slivers, others, get_tolmod_max_tol().get_value(), resabs + tol, 1, 1, -1.0);
    if (!found.ok() || slivers.count() != 1 || get_loop_type(c1->loop()) != 1) {
        return false;
    }
    if (version_below(bv::v2220200)) {
        return true;
    }
    // A closed spline face (a sphere-like patch) legitimately pairs two
    // coedges of its one loop; only a face of no measurable area is refused.
    SURFACE* surface = zm_get_face_geometry(f1);
    const bool closed_spline = surface != nullptr && is_SPLINE(surface) &&
                               surface->has_equation() && surface->equation().closed_u() &&
                               surface->equation().closed_v();
    double area = 0.0;
    const bool measurable = closed_spline && calculate_area_topt(f1, area);
    return !(measurable && area >= resabs * resabs);
}

}  // namespace stch_pair_detail

namespace {

// The inward direction on `face` of a coedge that would run along `edge`
// with `sense`, at edge parameter t: the face normal crossed with the
// coedge's tangent, as for a coedge of the face. Asked without building the
// coedge, so that the model is never touched.
QOR::unit_vector in_dir_on_face(FACE* face, EDGE* edge, sense_type sense, double t,
                                const QOR::par_pos* guess) {
    const QOR::position p = edge_param_pos(edge, t);
    const QOR::vector d = edge_param_dir(edge, t);
    return QOR::normalise(
        QOR::cross(face_normal_at(face, p, guess), sense == FORWARD ? d : QOR::vector(-d)));
}

// The tolerance within which the two faces count as passing through the
// same points.
double coincidence_tolerance(EDGE* e1, EDGE* e2, double tol) {
    const double resfit = QOR::get_resfit();
    if (tol >= resfit) {
        return tol;
    }
    double r = tol;
    if (ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(e1)) {
        double gap = -1.0;
        if (attrib->analyze(e2, 1.0, gap) != 0) {
            r = gap;
        }
    }
    return r < resfit ? resfit : r;
}

QOR::position foot_on(FACE* face, const QOR::position& p, const QOR::par_pos* guess) {
    return zm_get_face_geometry(face)->equation().point_perp(p, guess);
}

// Whether the two surfaces pass through the same point near p, within r.
bool surfaces_meet_near(FACE* f1, FACE* f2, const QOR::position& p, const QOR::par_pos* guess1,
                        const QOR::par_pos* guess2, double r) {
    return zm_points_within(foot_on(f1, p, guess1), foot_on(f2, p, guess2), r);
}

// Two faces that leave the edge to the same side with their normals opposed
// fold onto each other: where the surfaces still agree a step into the faces,
// they lie on top of each other, as the touching faces of two solids do, and
// each belongs with its own solid's neighbour at the edge instead.
// The step into the faces is a tenth of the first edge's length, measured
// only for the pairs that get that far: the length is an integral along
// the curve, and most pairs are decided before it.
bool faces_lie_face_to_face(FACE* f1, FACE* f2, const QOR::position& p1, const QOR::position& p2,
                            const QOR::unit_vector& w1, const QOR::unit_vector& w2,
                            const QOR::par_pos* guess1, const QOR::par_pos* guess2, EDGE* e1,
                            double r) {
    if (QOR::dot(w1, w2) <= 0.0) {
        return false;
    }
    const QOR::unit_vector n1 = face_normal_at(f1, p1, guess1);
    const QOR::unit_vector n2 = face_normal_at(f2, p1, guess2);
    if (!QOR::antiparallel(n1, n2, 0.1)) {
        return false;
    }
    const double step = 0.1 * edge_length(e1);
    // A tangent pair of curved faces (a knife edge) parts within the step;
    // faces on one surface do not.
    return surfaces_meet_near(f1, f2, p1 + step * w1, guess1, guess2, r) &&
           surfaces_meet_near(f1, f2, p2 + step * w2, guess1, guess2, r);
}

}  // namespace

int zm_check_coedge_pair_geometry(EDGE* e1, EDGE* e2, COEDGE* c1, COEDGE* c2, FACE* f1, FACE* f2,
                                  double tol) {
    // Without both surfaces and both curves there is nothing to compare the
    // faces by.
    for (FACE* face : {f1, f2}) {
        SURFACE* surface = face == nullptr ? nullptr : zm_get_face_geometry(face);
        if (surface == nullptr || !surface->has_equation()) {
            return 1;
        }
    }
    for (EDGE* edge : {e1, e2}) {
        CURVE* c = zm_get_edge_geometry(edge);
        if (c == nullptr || !c->has_equation()) {
            return 1;
        }
    }
    const double mid1 = e1->param_range().mid_pt();
    const double mid2 = e2->param_range().mid_pt();
    const QOR::position p1 = edge_param_pos(e1, mid1);
    const QOR::position p2 = edge_param_pos(e2, mid2);
    const double a = c1->sense() == REVERSED ? -mid1 : mid1;
    const double b = c2->sense() == REVERSED ? -mid2 : mid2;

    QOR::par_pos uv1;
    QOR::par_pos uv2;
    const PCURVE* pc1 = zm_get_coedge_geometry(c1);
    const PCURVE* pc2 = zm_get_coedge_geometry(c2);
    const bool has_uv1 = pc1 != nullptr && pc1->has_equation();
    const bool has_uv2 = pc2 != nullptr && pc2->has_equation();
    if (has_uv1) {
        uv1 = pc1->equation().eval_position(a);
    }
    if (has_uv2) {
        uv2 = pc2->equation().eval_position(b);
    }
    const QOR::par_pos* guess1 = has_uv1 ? &uv1 : nullptr;
    const QOR::par_pos* guess2 = has_uv2 ? &uv2 : nullptr;

    const QOR::unit_vector w1 = coedge_in_dir(c1, a, guess1);
    const QOR::unit_vector w2 = coedge_in_dir(c2, b, guess2);
    const QOR::unit_vector w3 = in_dir_on_face(f1, e2, reversed(c2->sense()), mid2, guess1);
    const QOR::unit_vector w4 = in_dir_on_face(f2, e1, reversed(c1->sense()), mid1, guess2);
    const double r = coincidence_tolerance(e1, e2, tol);
    // A query that fails on the way says nothing against the pair.
    bool face_to_face = false;
    trapped_call([&] {
        face_to_face = faces_lie_face_to_face(f1, f2, p1, p2, w1, w2, guess1, guess2, e1, r);
    });
    if (face_to_face) {
        return 0;
    }
    if (!QOR::antiparallel(w1, w3, 0.1) && !QOR::antiparallel(w2, w4, 0.1)) {
        return 1;
    }
    // The older stitch refused every such pair without looking at where the
    // faces lie.
    if (version_below(bv::v2140000)) {
        return 0;
    }
    const bool p1_on_both = surfaces_meet_near(f1, f2, p1, guess1, guess2, r);
    const bool p2_on_both = surfaces_meet_near(f1, f2, p2, guess1, guess2, r);
    return p1_on_both && p2_on_both ? 0 : 1;
}

// -------- a seam across one surface against a fold --------

namespace {

// The inward direction of a coedge at the middle of its edge.
QOR::unit_vector mid_in_dir(COEDGE* c) {
    const double mid = c->edge()->param_range().mid_pt();
    return coedge_in_dir(c, c->sense() == REVERSED ? -mid : mid);
}

// The direction a coedge runs in at its edge's parameter t.
QOR::vector coedge_dir(COEDGE* c, double t) {
    const QOR::vector d = edge_param_dir(c->edge(), t);
    return c->sense() == REVERSED ? QOR::vector(-d) : d;
}

}  // namespace

bool stch_pair_detail::continues_smoothly(COEDGE* c1, COEDGE* c2, const QOR::position& p) {
    FACE* f1 = get_face_of_coedge(c1);
    FACE* f2 = get_face_of_coedge(c2);
    return QOR::parallel(face_normal_at(f1, p, nullptr), face_normal_at(f2, p, nullptr), 0.1) &&
           QOR::dot(mid_in_dir(c1), mid_in_dir(c2)) < 0.0;
}

namespace {

// Whether the free coedge c3 lies along c at p (the middle of c's edge,
// within r of c3's edge), runs against it and has a face that meets c's
// face at an angle there, as a solid's faces meet at its sharp edges.
bool folds_with(COEDGE* c, COEDGE* c3, const QOR::position& p, double r) {
    EDGE* e = c->edge();
    EDGE* e3 = c3->edge();
    // The foot must lie within r of p and within c3's edge box widened by r,
    // so a p farther than 2 r from that box along an axis is spared the
    // projection; the slack keeps a foot that rounding puts on the border.
    const QOR::box reach = get_edge_box(e3).widened(r);
    if (!reach.empty() && !reach.contains(p, r + 1e-9 * (1.0 + r))) {
        return false;
    }
    QOR::position foot;
    QOR::unit_vector tangent;
    if (zm_wrap_curve_point_perp(zm_get_edge_geometry(e3)->equation(), p, &foot, &tangent, nullptr,
                                 nullptr, 0) == 0 ||
        !zm_points_within(foot, p, r) || !get_edge_box(e3).widened(r).overlaps(QOR::box(foot))) {
        return false;
    }
    // The curve's tangent turned the way c3 runs along it.
    const bool c3_against_curve = (e3->sense() == REVERSED) != (c3->sense() == REVERSED);
    const QOR::vector c3_dir = c3_against_curve ? QOR::vector(-tangent) : QOR::vector(tangent);
    if (QOR::dot(coedge_dir(c, e->param_range().mid_pt()), c3_dir) >= 0.0) {
        return false;
    }
    const QOR::unit_vector n = face_normal_at(get_face_of_coedge(c), p, nullptr);
    const QOR::unit_vector n3 = face_normal_at(get_face_of_coedge(c3), p, nullptr);
    return !QOR::parallel(n, n3, 0.1) && !QOR::antiparallel(n, n3, 0.1);
}

bool usable_free_coedge(COEDGE* c) {
    return c != nullptr && c->loop() != nullptr && c->partner_or_null() == nullptr &&
           zm_is_edge_shared(c->edge()) == 0 && zm_get_edge_geometry(c->edge()) != nullptr &&
           zm_get_edge_geometry(c->edge())->has_equation();
}

}  // namespace

namespace {

bool seam_yields_to_fold_untrapped(COEDGE* c1, COEDGE* c2, double r) {
    EDGE* e1 = c1->edge();
    const QOR::position p = edge_mid_pos(e1);
    if (!stch_pair_detail::continues_smoothly(c1, c2, p)) {
        return false;
    }
    SHELL* shell = get_owner_shell(get_face_of_coedge(c1));
    BODY* body = shell != nullptr && shell->lump() != nullptr ? shell->lump()->body() : nullptr;
    if (body == nullptr) {
        return false;
    }
    const QOR::box near = get_edge_box(e1).widened(r);
    const QOR::position p2 = edge_mid_pos(c2->edge());
    auto folds = [&](EDGE* e3) {
        COEDGE* c3 = e3->coedge();
        return e3 != e1 && e3 != c2->edge() && usable_free_coedge(c3) &&
               get_edge_box(e3).overlaps(near) &&
               (folds_with(c1, c3, p, r) || folds_with(c2, c3, p2, r));
    };
    // Within a single-body pass the faces around the edge come from the
    // pass's tree of face boxes; elsewhere every edge of the body is asked.
    ENTITY_LIST faces;
    ENTITY_LIST edges;
    if (stch_pass_faces::near_faces(near, faces)) {
        for (int i = 0; i < faces.count(); ++i) {
            get_edges(faces[i], edges);
        }
    } else {
        get_edges(body, edges);
    }
    for (int i = 0; i < edges.count(); ++i) {
        if (folds(static_cast<EDGE*>(edges[i]))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool stch_pair_detail::seam_yields_to_fold(COEDGE* c1, COEDGE* c2, double r) {
    // A query that fails on the way leaves the pair to the other checks.
    bool yields = false;
    trapped_call([&] { yields = seam_yields_to_fold_untrapped(c1, c2, r); });
    return yields;
}

// -------- the re-made pcurve --------

namespace {

bool at_singular_boundary(const SURFACE* face_surface, const QOR::par_pos& uv) {
    if (!is_SPLINE(face_surface)) {
        return false;
    }
    const surface& s = face_surface->equation();
    return s.singular_u(uv.u()) || s.singular_v(uv.v());
}

// Whether the pcurve, through the surface, follows the curve at curve
// parameter t: it runs the same way and (from version 2140000) the surface
// passes within tol of the curve's point, and so does the pcurve's own point
// at t. A pcurve cut from another edge's range and reparametrised onto this
// edge's can follow the edge's path and still run out of step with its
// curve (two splines parametrised unevenly): its points then lie far from
// the edge's at equal parameters, which no edge tolerance can cover.
bool sample_is_good(const pcurve& p, const SURFACE* face_surface, const curve& c, double t,
                    bool flipped, double tol) {
    const QOR::position x = c.eval_position(t);
    QOR::vector d = c.eval_direction(t);
    if (flipped) {
        d = -d;
        t = -t;
    }
    QOR::par_pos uv;
    if (zm_wrap_pcurve_eval_position(p, &uv, x, &t) == 0) {
        return false;
    }
    double t2 = t;
    if (trapped_call([&] { t2 = p.param(uv, &t); }) == 0) {
        return false;
    }
    const QOR::par_vec du = p.eval_deriv(t2);
    const surface& s = face_surface->equation();
    QOR::position on_surface;
    QOR::vector partials[2];
    s.eval(uv, on_surface, partials);
    if (QOR::dot(partials[0] * du.du() + partials[1] * du.dv(), d) < 0.0) {
        return false;
    }
    if (version_below(bv::v2140000)) {
        return true;
    }
    return zm_points_within(s.point_perp(x, &uv), x, tol) && zm_points_within(on_surface, x, tol);
}

bool pcurve_is_bad(COEDGE* c, const pcurve& p, const SURFACE* face_surface,
                   const curve& curve_value, double tol) {
    EDGE* edge = c->edge();
    double a = edge->start_param();
    double b = edge->end_param();
    if (edge->sense() == REVERSED) {
        const double low = -b;
        b = -a;
        a = low;
    }
    const bool flipped = c->sense() == REVERSED;
    const double resabs = QOR::get_resabs();
    if (p.param_period() == 0.0) {
        const QOR::interval range = p.param_range();
        const double pa = flipped ? -a : a;
        const double pb = flipped ? -b : b;
        if (!range.contains(pa, resabs) || !range.contains(pb, resabs)) {
            return true;
        }
    }
    double samples[4] = {a, a + (b - a) / 3.0, a + 2.0 * (b - a) / 3.0, b};
    for (int i = 0; i < 4; ++i) {
        // Near a pole the pcurve's direction says nothing: the end samples
        // move just inside the range, and the moved sample is the one taken.
        if (i == 0 || i == 3) {
            QOR::par_pos uv;
            const double pt = flipped ? -samples[i] : samples[i];
            const QOR::position x = curve_value.eval_position(samples[i]);
            if (zm_wrap_pcurve_eval_position(p, &uv, x, &pt) != 0 &&
                at_singular_boundary(face_surface, uv)) {
                samples[0] = a + 0.01 * (b - a);
                samples[3] = a + 0.99 * (b - a);
            }
        }
        if (!sample_is_good(p, face_surface, curve_value, samples[i], flipped, tol)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int zm_check_remade_pcurve(COEDGE* c, double tol) {
    EDGE* edge = c == nullptr ? nullptr : c->edge();
    CURVE* curve_entity = edge == nullptr ? nullptr : zm_get_edge_geometry(edge);
    if (curve_entity == nullptr || !curve_entity->has_equation()) {
        return 0;
    }
    FACE* face = get_face_of_coedge(c);
    SURFACE* surface = face == nullptr ? nullptr : zm_get_face_geometry(face);
    PCURVE* p = zm_get_coedge_geometry(c);
    if (surface == nullptr || !surface->has_equation() || p == nullptr || !p->has_equation()) {
        return 0;
    }
    if (!pcurve_is_bad(c, p->equation(), surface, curve_entity->equation(), tol)) {
        return 0;
    }
    zm_set_coedge_geometry(c, nullptr);
    zm_add_pcurve_to_coedge(c);
    return 1;
}
