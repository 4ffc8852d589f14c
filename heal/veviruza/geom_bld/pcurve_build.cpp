#include "heal/veviruza/geom_bld/pcurve_build.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entgmbld.hpp"
#include "heal/veviruza/geom_bld/current_geometry_impl.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/stitch/bs3merge.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/face_operations.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/geom_bld/pcurve_build";

// The facet cap of the projection fit: enough for a smooth interpolation of
// any edge, while each point costs one projection.
constexpr int projection_facets = 500;
// How often the facets of a projection fit are halved where the pcurve runs
// out of step with the curve.
constexpr int out_of_step_rounds = 8;

bool has_pcurve(COEDGE* coedge) {
    PCURVE* p = zm_get_coedge_geometry(coedge);
    return p != nullptr && p->has_equation();
}

// The parameters strictly inside the range at which the curve's first
// derivative may jump (the joints of a joined spline).
qstd::qor_vector<double> breaks_inside(const curve& c, const QOR::interval& range) {
    qstd::qor_vector<double> breaks;
    if (c.type() != curve_type::intcurve) {
        return breaks;
    }
    int n = 0;
    const double* at = static_cast<const intcurve&>(c).discontinuities(n, 1);
    const double margin = bs2_curve_knottol();
    for (int i = 0; i < n; ++i) {
        if (at[i] > range.low() + margin && at[i] < range.high() - margin) {
            breaks.push_back(at[i]);
        }
    }
    std::sort(breaks.begin(), breaks.end());
    return breaks;
}

// Appends piece to joined, which ends where piece starts: piece's first
// control point becomes joined's last, and the joint knot keeps the
// multiplicity of the degree (a C0 joint, as the curve has there). false
// when the two do not meet (a piece whose track starts on another branch of
// a periodic surface).
bool append_piece(bs2_curve_array& joined, const bs2_curve_array& piece) {
    if (joined.ctrlpts.empty()) {
        joined = piece;
        return true;
    }
    if (piece.degree != joined.degree || piece.rational || joined.rational ||
        piece.ctrlpts.empty() ||
        (joined.ctrlpts.back() - piece.ctrlpts.front()).len() > bs2_curve_knottol()) {
        return false;
    }
    joined.knots.pop_back();
    joined.knots.insert(joined.knots.end(),
                        piece.knots.begin() + static_cast<std::ptrdiff_t>(piece.degree) + 1,
                        piece.knots.end());
    joined.ctrlpts.insert(joined.ctrlpts.end(), piece.ctrlpts.begin() + 1, piece.ctrlpts.end());
    return true;
}

// How often a piece the fit cannot follow within its tolerance is halved: a
// refitted curve may turn tightly where a kink was smoothed away, sharper
// than evenly spaced samples over the whole edge resolve.
constexpr int piece_halvings = 3;

// Fits the curve's image over the piece within fit and appends it to joined,
// halving the piece where the fit does not reach fit. false when it cannot.
bool append_fitted_piece(const curve& c, const QOR::interval& piece, const surface& s, double fit,
                         int halvings, bs2_curve_array& joined, double& worst) {
    double actual = 0.0;
    bs2_curve_owner made;
    const outcome fitted = api_frame(
        bb_type::trial, [&] { made.reset(fit_bs2_to_surface(c, piece, s, fit, &actual)); });
    if (fitted.ok() && made != nullptr) {
        worst = std::max(worst, actual);
        return append_piece(joined, bs2_curve_to_array(made.get()));
    }
    if (halvings == 0) {
        return false;
    }
    const double mid = piece.interpolate(0.5);
    return append_fitted_piece(c, QOR::interval(piece.low(), mid), s, fit, halvings - 1, joined,
                               worst) &&
           append_fitted_piece(c, QOR::interval(mid, piece.high()), s, fit, halvings - 1, joined,
                               worst);
}

// The curve's image on the surface over the range, fitted within fit. A
// smooth interpolation cannot follow a parameter kink closely, so a curve
// with joints is fitted piece by piece between them, and a piece is halved
// where the fit cannot follow it. Raises when the fit is not reached.
std::unique_ptr<pcurve> fit_over_range(const curve& c, const QOR::interval& range, const surface& s,
                                       double fit) {
    qstd::qor_vector<double> ends{range.low()};
    for (const double at : breaks_inside(c, range)) {
        ends.push_back(at);
    }
    ends.push_back(range.high());
    bs2_curve_array joined;
    double worst = 0.0;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        if (!append_fitted_piece(c, QOR::interval(ends[i], ends[i + 1]), s, fit, piece_halvings,
                                 joined, worst)) {
            return std::unique_ptr<pcurve>(make_pcurve_by_projection(c, range, s, fit));
        }
    }
    bs2_curve_owner whole(bs2_curve_from_array(joined));
    auto made = std::make_unique<pcurve>(whole.get(), std::max(worst, QOR::get_resabs()), s);
    whole.release();
    return made;
}

// A pcurve runs in the coedge's parameter, which is the curve's parameter
// negated when exactly one of coedge and edge is reversed.
bool runs_against_curve(COEDGE* coedge) {
    return (coedge->sense() == REVERSED) != (coedge->edge()->sense() == REVERSED);
}

// Fits the coedge's pcurve with the platform's refining projection fit,
// within fit of the edge's curve.
void fit_pcurve_to_curve(COEDGE* coedge, const curve& c, const surface& s, double fit) {
    const QOR::interval range = coedge->param_range();
    const bool negated = runs_against_curve(coedge);
    std::unique_ptr<pcurve> fitted = fit_over_range(c, negated ? -range : range, s, fit);
    if (negated) {
        fitted->negate();
    }
    zm_set_coedge_geometry(coedge, new (source_file, __LINE__) PCURVE(*fitted));
}

// The edge's current curve and the face's current surface of a coedge in a
// face loop; null when either is missing.
struct coedge_geometry {
    const curve* edge_curve = nullptr;
    const surface* face_surface = nullptr;
};

coedge_geometry geometry_of(COEDGE* coedge) {
    coedge_geometry g;
    if (coedge == nullptr || coedge->edge() == nullptr || coedge->loop() == nullptr) {
        return g;
    }
    CURVE* c = zm_get_edge_geometry(coedge->edge());
    SURFACE* s = zm_get_face_geometry(get_face_of_coedge(coedge));
    if (c == nullptr || !c->has_equation() || s == nullptr || !s->has_equation()) {
        return g;
    }
    g.edge_curve = &c->equation();
    g.face_surface = &s->equation();
    return g;
}

// The parameter on s of each point, the middle one found without a guess and
// every other one from its inner neighbour's, so that the track stays on the
// middle's branch of a periodic surface.
qstd::qor_vector<QOR::par_pos> project_from_middle(const qstd::qor_vector<QOR::position>& points,
                                                   const surface& s) {
    const std::size_t m = points.size();
    qstd::qor_vector<QOR::par_pos> uv(m);
    const std::size_t mid = m / 2;
    uv[mid] = s.param(points[mid]);
    for (std::size_t i = mid; i-- > 0;) {
        uv[i] = s.param(points[i], &uv[i + 1]);
    }
    for (std::size_t i = mid + 1; i < m; ++i) {
        uv[i] = s.param(points[i], &uv[i - 1]);
    }
    return uv;
}

// The curve's derivative at t as a parameter-plane derivative at uv: the
// speed at which the pcurve must leave uv to follow the curve.
QOR::par_vec end_derivative(const bs3_curve_def* b, double t, const QOR::par_pos& uv,
                            const surface& s) {
    return s.param_dir(bs3_curve_deriv(t, b), uv);
}

// Whether the pcurve, through the surface, lies within tol of the curve's
// point of equal parameter at a quarter, the half and three quarters of the
// way from t0 to t1 (the half alone misses a pcurve out of step by turns).
bool follows_between(const bs3_curve_def* b, const bs2_curve_def* made, const surface& s, double t0,
                     double t1, double tol) {
    for (const double f : {0.25, 0.5, 0.75}) {
        const double t = t0 + f * (t1 - t0);
        if (QOR::distance(s.eval_position(bs2_curve_position(t, made)), bs3_curve_position(t, b)) >
            tol) {
            return false;
        }
    }
    return true;
}

// After each facet between whose ends the interpolated pcurve runs farther
// than the facet tolerance from the curve, the facet's middle is inserted.
// true when one was.
bool add_out_of_step_middles(const bs3_curve_def* b, const bs2_curve_def* made, const surface& s,
                             qstd::qor_vector<QOR::position>& points,
                             qstd::qor_vector<double>& params) {
    const double tol = QOR::get_resfit() * 10.0;
    qstd::qor_vector<QOR::position> more_points;
    qstd::qor_vector<double> more_params;
    bool added = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        more_points.push_back(points[i]);
        more_params.push_back(params[i]);
        if (i + 1 < points.size() && !follows_between(b, made, s, params[i], params[i + 1], tol)) {
            const double t = 0.5 * (params[i] + params[i + 1]);
            more_points.push_back(bs3_curve_position(t, b));
            more_params.push_back(t);
            added = true;
        }
    }
    points = std::move(more_points);
    params = std::move(more_params);
    return added;
}

// The bs2 curve through the uv points at the given parameters with the end
// derivatives; null when the interpolation fails. It is built as the planar
// bs3 curve (u, v, 0), which interpolates at given parameters.
bs2_curve_owner interpolate_uv(const qstd::qor_vector<QOR::par_pos>& uv,
                               const qstd::qor_vector<double>& params, const QOR::par_vec& start,
                               const QOR::par_vec& end) {
    qstd::qor_vector<QOR::position> planar;
    planar.reserve(uv.size());
    for (const QOR::par_pos& p : uv) {
        planar.emplace_back(p.u(), p.v(), 0.0);
    }
    const QOR::vector start3(start.du(), start.dv(), 0.0);
    const QOR::vector end3(end.du(), end.dv(), 0.0);
    bs3_curve_owner b3;
    trapped_call([&] {
        b3.reset(bs3_curve_interp_knots(static_cast<int>(planar.size()), planar.data(),
                                        params.data(), &start3, &end3));
    });
    return b3 ? zm_bs3_to_bs2_curve(b3.get()) : bs2_curve_owner();
}

// Bad, or without a geometry-building attribute to say otherwise.
bool geombuild_bad(ENTITY* entity) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE* attrib = zm_find_entity_geombuild_attrib(entity);
    return attrib == nullptr || attrib->is_bad() != 0;
}

// The edge's intcurve without the pcurves it carries, which a rebuild of the
// faces around it has made wrong; its spline, fit and surfaces stay. An
// intcurve without pcurves is left as it is, so a second coedge of the same
// edge changes nothing.
// The edge's intcurve when it carries a pcurve that could be dropped.
const intcurve* intcurve_with_pcurves(EDGE* edge) {
    const intcurve* found = zm_edge_intcurve(edge);
    return found == nullptr || found->cur() == nullptr ||
                   (found->pcur1() == nullptr && found->pcur2() == nullptr)
               ? nullptr
               : found;
}

void drop_intcurve_pcurves(EDGE* edge) {
    const intcurve* found = intcurve_with_pcurves(edge);
    if (found == nullptr) {
        return;
    }
    const intcurve& old = *found;
    bs3_curve_owner copy(bs3_curve_copy(old.cur()));
    intcurve rebuilt(copy.get(), old.fitol(), old.surf1(), old.surf2());
    copy.release();
    if (old.reversed()) {
        rebuilt.negate();
    }
    zm_set_edge_curve_keeping_range(edge, new (source_file, __LINE__) INTCURVE(rebuilt));
}

}  // namespace

namespace {

// Whether a face round the edge lies on a spline surface.
bool edge_touches_spline_face(EDGE* edge) {
    ENTITY_LIST faces;
    zm_get_faces_around_edge(edge, faces);
    for (int i = 0; i < faces.count(); ++i) {
        if (zm_face_spline(static_cast<FACE*>(faces[i])) != nullptr) {
            return true;
        }
    }
    return false;
}

// The areas of faces as last measured. A face's area changes only by an
// edit kept here, which records the areas it measured afterwards, so each
// face is measured once before its first edit and once after each edit:
// measuring is by far the dearest step of the pcurve removal.
class face_areas {
  public:
    // Each face's area, measured where it is not known yet.
    std::vector<double> of(ENTITY_LIST& faces) {
        std::vector<double> each;
        for (int i = 0; i < faces.count(); ++i) {
            const auto found = areas_.find(faces[i]);
            each.push_back(found != areas_.end() ? found->second : measure(faces[i]));
        }
        return each;
    }
    // The faces measured afresh and remembered so.
    std::vector<double> measure(ENTITY_LIST& faces) {
        std::vector<double> each;
        for (int i = 0; i < faces.count(); ++i) {
            each.push_back(measure(faces[i]));
        }
        return each;
    }
    void remember(ENTITY_LIST& faces, const std::vector<double>& each) {
        for (int i = 0; i < faces.count() && static_cast<std::size_t>(i) < each.size(); ++i) {
            areas_[faces[i]] = each[static_cast<std::size_t>(i)];
        }
    }

  private:
    double measure(ENTITY* face) {
        ENTITY_LIST one;
        one.add(face);
        const double area = face == nullptr ? 0.0 : zm_faces_area(one);
        areas_[face] = area;
        return area;
    }

    std::unordered_map<const ENTITY*, double> areas_;
};

double sum_of(const std::vector<double>& values) {
    double total = 0.0;
    for (double v : values) {
        total += v;
    }
    return total;
}

// Runs the edit, and undoes it when it failed or changed the area of the
// faces: on a periodic surface a pcurve says which side of the seam the
// face covers, and a face that loses one it depends on, or gets one on the
// wrong side, is worse than one whose pcurve strays.
template <class Edit>
void edit_keeping_area(ENTITY_LIST& faces, face_areas& areas, Edit edit) {
    const std::vector<double> before = areas.of(faces);
    bool kept = false;
    api_frame(bb_type::trial, [&](outcome& out) {
        kept = edit() && zm_area_kept(sum_of(before), sum_of(areas.measure(faces)));
        if (!kept) {
            out = kernel_api_failure();
        }
    });
    if (!kept) {
        // Rolled back: the faces are as they were.
        areas.remember(faces, before);
    }
}

}  // namespace

void zm_remove_pcurves_on_analytic_faces(ENTITY* entity) {
    ENTITY_LIST coedges;
    get_entities_of_type(COEDGE_TYPE, entity, coedges);
    face_areas areas;
    int index = 0;
    for (ENTITY* e = coedges.next_from(index); e != nullptr; e = coedges.next_from(++index)) {
        auto* coedge = static_cast<COEDGE*>(e);
        if (zm_face_spline(get_face_of_coedge(coedge)) != nullptr) {
            continue;
        }
        // A pcurve the face needs stays: one fitted afresh to the old edge
        // curve strays further than the one the model came with, and the
        // edge rebuild makes the pcurves of every edge it rebuilds again.
        if (geombuild_bad(coedge) && zm_get_coedge_geometry(coedge) != nullptr &&
            !coedge_needs_pcurve(coedge)) {
            ENTITY_LIST face;
            face.add(get_face_of_coedge(coedge));
            edit_keeping_area(face, areas, [&] {
                zm_set_coedge_geometry(coedge, nullptr);
                return true;
            });
        }
        // The intcurve's pcurve on a spline face is still right (spline
        // surfaces never move), and the spline face may depend on it.
        EDGE* edge = coedge->edge();
        // The faces' areas are measured only round an edge that has a
        // pcurve to drop: measuring them is by far the dearest step here.
        if (edge != nullptr && geombuild_bad(edge) && !edge_touches_spline_face(edge) &&
            intcurve_with_pcurves(edge) != nullptr) {
            ENTITY_LIST faces;
            zm_get_faces_around_edge(edge, faces);
            edit_keeping_area(faces, areas, [&] {
                drop_intcurve_pcurves(edge);
                return true;
            });
        }
    }
}

int zm_add_pcurve_to_coedge(COEDGE* coedge) {
    if (!coedge_needs_pcurve(coedge) || coedge->edge() == nullptr) {
        return 0;
    }
    if (has_pcurve(coedge)) {
        return 1;
    }
    const coedge_geometry g = geometry_of(coedge);
    const QOR::interval range = coedge->param_range();
    if (g.edge_curve == nullptr || !range.bounded() || range.empty()) {
        return 0;
    }
    // The edge's own resolution first, as the checker measures a pcurve
    // against it; the fitting tolerance when that cannot be reached.
    for (double fit : {QOR::get_resabs(), QOR::get_resfit()}) {
        const outcome fitted = api_frame(bb_type::trial, [&] {
            fit_pcurve_to_curve(coedge, *g.edge_curve, *g.face_surface, fit);
        });
        if (fitted.ok() && has_pcurve(coedge)) {
            return 1;
        }
    }
    // The refining fit raises where it cannot reach even the fitting
    // tolerance (a curve that leaves the surface, a track through a
    // singularity); the plain interpolation of projected facets still gives
    // a usable pcurve there.
    int projected = 0;
    const outcome fitted =
        api_frame(bb_type::trial, [&] { projected = zm_fit_pcurve_by_projection(coedge); });
    return fitted.ok() && projected == 1 && has_pcurve(coedge) ? 1 : 0;
}

int zm_fit_pcurve_by_projection(COEDGE* coedge) {
    const coedge_geometry g = geometry_of(coedge);
    if (g.edge_curve == nullptr) {
        return 0;
    }
    // The pcurve runs in the coedge's parameter, so over the edge's own range
    // where it has one; the vertices' parameters on the curve otherwise.
    QOR::interval over = coedge->edge()->curve_param_range();
    double t0 = 0.0;
    double t1 = 0.0;
    if (!over.bounded() || over.empty()) {
        if (ntq_get_params_of_edge(coedge->edge(), t0, t1, 0) == 0) {
            return 0;
        }
        over = QOR::interval(std::min(t0, t1), std::max(t0, t1));
    }
    const double lo = over.low();
    const double hi = over.high();
    if (!(hi > lo)) {
        return 0;
    }
    bs2_curve_owner b2;
    {
        const bs3_curve_owner b3(bs3_curve_make_cur(*g.edge_curve, lo, hi));
        if (!zm_fit_bs2_by_projection(b3.get(), *g.face_surface, b2)) {
            return 0;
        }
    }
    pcurve fitted(b2.get(), QOR::get_resfit(), *g.face_surface);
    b2.release();
    if (runs_against_curve(coedge)) {
        fitted.negate();
    }
    zm_set_coedge_geometry(coedge, new (source_file, __LINE__) PCURVE(fitted));
    return 1;
}

bool zm_fit_bs2_by_projection(const bs3_curve_def* b, const surface& s, bs2_curve_owner& out) {
    out.reset();
    if (b == nullptr) {
        return false;
    }
    const QOR::interval range = bs3_curve_range(b);
    qstd::qor_vector<QOR::position> points;
    qstd::qor_vector<double> params;
    if (bs3_curve_facet(b, range.low(), range.high(), QOR::get_resfit() * 10.0, projection_facets,
                        points, params) == 0 ||
        params.empty()) {
        return false;
    }
    const double first = params.front();
    const double last = params.back();
    if (sift_points(points, params) < 2) {
        return false;
    }
    // Interpolated at the facets' own parameters, the pcurve meets the curve
    // at equal parameters, as the checker compares them, and not only as a
    // set of points. Facets follow the curve's shape, not its parameter: where
    // the parameter speeds up or slows down along a facet the interpolation
    // runs out of step between its ends, and a facet's middle is added there.
    // A refined interpolation that fails leaves the one before it.
    bs2_curve_owner made;
    for (int round = 0;; ++round) {
        const qstd::qor_vector<QOR::par_pos> uv = project_from_middle(points, s);
        bs2_curve_owner refined =
            interpolate_uv(uv, params, end_derivative(b, first, uv.front(), s),
                           end_derivative(b, last, uv.back(), s));
        if (!refined) {
            break;
        }
        made = std::move(refined);
        if (round == out_of_step_rounds || points.size() >= projection_facets) {
            break;
        }
        if (!add_out_of_step_middles(b, made.get(), s, points, params)) {
            break;
        }
    }
    if (!made) {
        return false;
    }
    bs2_curve_reparam(made.get(), range.low(), range.high());
    out = std::move(made);
    return true;
}
