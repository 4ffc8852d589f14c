#include "heal/veviruza/geom_bld/curve_trim.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/geom_bld/current_geometry_impl.hpp"
#include "heal/veviruza/stitch/bs3merge.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/edge_fit.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/geom_bld/curve_trim";

// The parameter interval [from, to] on a curve whose range is r, taken
// across the seam when to comes before from: the far end moves on by the
// range's length where the range still holds it, else the near end moves
// back by it. false when the curve is open and the order reversed.
bool seam_interval(double from, double to, const QOR::interval& r, bool closed,
                   QOR::interval& out) {
    if (to < from) {
        if (!closed) {
            return false;
        }
        const double length = r.length();
        if (to + length <= r.high() + QOR::get_resabs()) {
            to += length;
        } else {
            from -= length;
        }
    }
    out = QOR::interval(from, to);
    return true;
}

// The part of a closed curve that is not periodic over an interval reaching
// past one end of its range: the two pieces on either side of the seam,
// joined at it and given the interval's parameters. Null when either piece
// or the joint cannot be made.
bs3_curve_owner across_closed_seam(const bs3_curve_def* b, const QOR::interval& want) {
    const QOR::interval r = bs3_curve_range(b);
    const double length = r.length();
    const bool below = want.low() < r.low();
    const QOR::interval first =
        below ? QOR::interval(want.low() + length, r.high()) : QOR::interval(want.low(), r.high());
    const QOR::interval second =
        below ? QOR::interval(r.low(), want.high()) : QOR::interval(r.low(), want.high() - length);
    bs3_curve a = nullptr;
    bs3_curve c = nullptr;
    zm_wrap_bs3_curve_subset(a, b, first, 0.0);
    const bs3_curve_owner head(a);
    zm_wrap_bs3_curve_subset(c, b, second, 0.0);
    const bs3_curve_owner tail(c);
    if (!head || !tail) {
        return {};
    }
    bs3_curve_owner joined;
    trapped_call([&] {
        joined.reset(bs3_curve_connect(head.get(), tail.get(), false));
        if (joined) {
            bs3_curve_reparam(joined.get(), want.low(), want.high());
        }
    });
    return joined;
}

// The subset of b over the interval, across the seam of a closed curve as
// well; null when it cannot be made.
bs3_curve_owner subset_over(const bs3_curve_def* b, const QOR::interval& want) {
    const QOR::interval r = bs3_curve_range(b);
    const double margin = bs3_curve_knottol();
    const bool past_seam = want.low() < r.low() - margin || want.high() > r.high() + margin;
    if (past_seam && !bs3_curve_periodic(b)) {
        return across_closed_seam(b, want);
    }
    bs3_curve made = nullptr;
    zm_wrap_bs3_curve_subset(made, b, want, 0.0);
    return bs3_curve_owner(made);
}

// A new intcurve on s with c's fitting tolerance, surfaces and reversal;
// null when it cannot be made (s then goes too).
std::unique_ptr<intcurve> intcurve_like(const intcurve& c, bs3_curve_owner s) {
    intcurve* made = nullptr;
    if (zm_wrap_make_intcurve(made, s.get(), c.fitol(), c.surf1(), c.surf2()) == 0 ||
        made == nullptr) {
        return {};
    }
    s.release();
    std::unique_ptr<intcurve> owned(made);
    if (c.reversed()) {
        owned->negate();
    }
    return owned;
}

// The parameter on p's bs2 curve of the surface parameters of a point; the
// bs2 curve carries p's points less its offset.
bool bs2_param_of(const pcurve& p, const bs3_curve_def* planar, const QOR::par_pos& uv, double& t) {
    const QOR::position at(uv.u() - p.offset().du(), uv.v() - p.offset().dv(), 0.0);
    return zm_wrap_bs3_curve_invert(&t, at, 0.001, planar) != 0;
}

// A pcurve already runs in its coedge's parameter when its range holds the
// coedge's and its points there lie at the coedge's vertices: cut at the
// coedge's own parameters it stays in step with the edge, which a cut at
// the vertices' inversions, stretched back to the coedge's range, would not.
bool in_step_with(const pcurve& p, const QOR::interval& range, const QOR::position& ps,
                  const QOR::position& pe) {
    const QOR::interval own = p.param_range();
    const double margin = bs2_curve_knottol();
    if (range.low() < own.low() - margin || range.high() > own.high() + margin) {
        return false;
    }
    QOR::position at_start;
    QOR::position at_end;
    const double tol = 10.0 * QOR::get_resabs();
    return trapped_call([&] {
               at_start = p.eval_3d(range.low());
               at_end = p.eval_3d(range.high());
           }) != 0 &&
           QOR::distance(at_start, ps) <= tol && QOR::distance(at_end, pe) <= tol;
}

// A new pcurve of the cut bs2 curve with p's surface, fit, offset and
// reversal.
std::unique_ptr<pcurve> pcurve_like(const pcurve& p, bs2_curve_owner cut) {
    auto made = std::make_unique<pcurve>(cut.get(), p.fitol(), *p.surf());
    cut.release();
    made->set_offset(p.offset());
    made->set_reversed_flag(p.reversed());
    return made;
}

// The part of p over the coedge's range, in its own parameters; a copy of p,
// answering 0, when nothing lies outside that range or the cut fails.
int cut_in_step(const pcurve& p, const QOR::interval& range, std::unique_ptr<pcurve>& out) {
    const QOR::interval own = p.param_range();
    const double margin = bs2_curve_knottol();
    bs2_curve_owner cut;
    if (range.low() > own.low() + margin || range.high() < own.high() - margin) {
        trapped_call([&] { cut.reset(bs2_curve_subset(p.cur(), range)); });
    }
    if (!cut) {
        out.reset(p.make_copy());
        return 0;
    }
    out = pcurve_like(p, std::move(cut));
    return 1;
}

// The distance at equal parameters of the coedge's pcurve from its edge, as
// the entity checker measures it; -1 when it cannot be measured.
double pcurve_gap(COEDGE* coedge) {
    SURFACE* s = zm_get_face_geometry(coedge->loop() == nullptr ? nullptr : coedge->loop()->face());
    double gap = -1.0;
    if (s == nullptr || !s->has_equation() || trapped_call([&] {
                                                  gap = coedge_pcurve_deviation(
                                                      coedge, s->equation(), QOR::get_resabs());
                                              }) == 0) {
        return -1.0;
    }
    return gap;
}

// Sets the trimmed pcurve on the coedge unless it lies farther from the edge
// than the old one and than the edge's tolerance: a pcurve in parameters of
// its own is stretched onto the coedge's range linearly, which does not
// follow every parametrisation.
void set_unless_worse(COEDGE* coedge, const pcurve& trimmed) {
    const double before = pcurve_gap(coedge);
    api_bb_save frame(bb_type::trial);
    zm_set_coedge_geometry(coedge, new (source_file, __LINE__) PCURVE(trimmed));
    const double after = pcurve_gap(coedge);
    if (after < 0.0 || after > std::max(before, edge_tolerance(coedge->edge()))) {
        frame.roll_back();
    } else {
        frame.update_from_bb();
    }
}

}  // namespace

int zm_bs3_curve_between_points(const bs3_curve_def* b, const QOR::position& a,
                                const QOR::position& b_end, int forward, bs3_curve_owner& out,
                                int* unchanged) {
    out.reset();
    if (unchanged != nullptr) {
        *unchanged = 1;
    }
    if (b == nullptr) {
        return 0;
    }
    double ta = 0.0;
    double tb = 0.0;
    if (zm_wrap_bs3_curve_perp(a, b, nullptr, nullptr, nullptr, &ta) == 0 ||
        zm_wrap_bs3_curve_perp(b_end, b, nullptr, nullptr, nullptr, &tb) == 0) {
        return 0;
    }
    QOR::interval want;
    const bool closed = bs3_curve_closed(b);
    const QOR::interval r = bs3_curve_range(b);
    if (!(forward != 0 ? seam_interval(ta, tb, r, closed, want)
                       : seam_interval(tb, ta, r, closed, want))) {
        return 0;
    }
    bs3_curve_owner part = subset_over(b, want);
    if (unchanged != nullptr) {
        *unchanged = 0;
    }
    if (!part) {
        return 0;
    }
    out = std::move(part);
    return 1;
}

int zm_trim_intcurve_to_vertices(EDGE* edge) {
    const intcurve* c = zm_edge_intcurve(edge);
    if (c == nullptr || c->cur() == nullptr || edge->start() == nullptr || edge->end() == nullptr) {
        return 0;
    }
    // A surface intersection with both its surfaces is rebuilt from them
    // when needed; a cut would only lose that.
    if (c->subtype() == int_cur_kind::int_int && c->surf1() != nullptr && c->surf2() != nullptr) {
        return 0;
    }
    const QOR::position ps = zm_get_vertex_position(edge->start());
    const QOR::position pe = zm_get_vertex_position(edge->end());
    if (QOR::distance(ps, pe) < QOR::get_resabs()) {
        return 0;
    }
    const int forward = (zm_get_edge_sense(edge) == REVERSED) == c->reversed() ? 1 : 0;
    bs3_curve_owner part;
    if (zm_bs3_curve_between_points(c->cur(), ps, pe, forward, part) == 0) {
        return 0;
    }
    std::unique_ptr<intcurve> trimmed = intcurve_like(*c, std::move(part));
    if (!trimmed) {
        return 0;
    }
    zm_set_edge_curve_keeping_range(edge, new (source_file, __LINE__) INTCURVE(*trimmed));
    return 1;
}

int zm_trim_intcurve_between_points(const intcurve& c, const QOR::position& a,
                                    const QOR::position& b, int forward,
                                    std::unique_ptr<intcurve>& out) {
    out.reset();
    if (QOR::distance(a, b) < QOR::get_resabs() || c.cur() == nullptr) {
        return 0;
    }
    bs3_curve_owner part;
    if (zm_bs3_curve_between_points(c.cur(), a, b, forward, part) == 0) {
        return 0;
    }
    out = intcurve_like(c, std::move(part));
    return out ? 1 : 0;
}

void zm_trim_pcurves_to_vertices(ENTITY* entity) {
    ENTITY_LIST coedges;
    get_entities_of_type(COEDGE_TYPE, entity, coedges);
    int index = 0;
    for (ENTITY* e = coedges.next_from(index); e != nullptr; e = coedges.next_from(++index)) {
        auto* coedge = static_cast<COEDGE*>(e);
        PCURVE* current = zm_get_coedge_geometry(coedge);
        if (current == nullptr || !current->has_equation()) {
            continue;
        }
        // Only a cut pcurve is set: an untrimmed copy would equal the one the
        // coedge keeps.
        std::unique_ptr<pcurve> trimmed;
        if (zm_trim_pcurve_to_vertices(current->equation(), coedge, trimmed) == 1 && trimmed) {
            set_unless_worse(coedge, *trimmed);
        }
    }
}

int zm_trim_pcurve_to_vertices(const pcurve& p, COEDGE* coedge, std::unique_ptr<pcurve>& out) {
    out.reset();
    if (p.cur() == nullptr || p.surf() == nullptr || coedge == nullptr ||
        coedge->edge() == nullptr || coedge->start() == nullptr || coedge->end() == nullptr) {
        return 0;
    }
    if (bs2_curve_periodic(p.cur())) {
        return 1;
    }
    const surface& s = *p.surf();
    const QOR::position ps = zm_get_vertex_position(coedge->start());
    const QOR::position pe = zm_get_vertex_position(coedge->end());
    QOR::par_pos uv_start;
    QOR::par_pos uv_end;
    if (zm_wrap_surface_param(s, &uv_start, ps, nullptr) == 0 ||
        zm_wrap_surface_param(s, &uv_end, pe, nullptr) == 0) {
        return 0;
    }
    if (QOR::distance(ps, pe) < QOR::get_resabs()) {
        out.reset(p.make_copy());
        return 0;
    }
    const QOR::interval range = coedge->param_range();
    if (range.bounded() && in_step_with(p, range, ps, pe)) {
        return cut_in_step(p, range, out);
    }
    bs3_curve_owner planar;
    trapped_call([&] { planar.reset(bs3_curve_from_bs2(p.cur())); });
    double ts = 0.0;
    double te = 0.0;
    QOR::interval want;
    if (!planar || !range.bounded() || !bs2_param_of(p, planar.get(), uv_start, ts) ||
        !bs2_param_of(p, planar.get(), uv_end, te) ||
        !seam_interval(ts, te, bs3_curve_range(planar.get()), bs3_curve_closed(planar.get()),
                       want)) {
        out.reset(p.make_copy());
        return 0;
    }
    // The bs2 curve already runs with the pcurve (negation reverses it), so
    // the coedge's start comes first whether or not p is reversed.
    bs3_curve_owner part = subset_over(planar.get(), want);
    bs2_curve_owner cut = part ? zm_bs3_to_bs2_curve(part.get()) : bs2_curve_owner();
    if (!cut) {
        out.reset(p.make_copy());
        return 0;
    }
    out = pcurve_like(p, std::move(cut));
    out->reparam(range.low(), range.high());
    return 1;
}
