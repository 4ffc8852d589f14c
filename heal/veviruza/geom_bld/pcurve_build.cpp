#include "heal/veviruza/geom_bld/pcurve_build.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/face_operations.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/geom_bld/pcurve_build";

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
// multiplicity of the degree (a C0 joint, as the curve has there).
bool append_piece(bs2_curve_array& joined, const bs2_curve_array& piece) {
    if (joined.ctrlpts.empty()) {
        joined = piece;
        return true;
    }
    if (piece.degree != joined.degree || piece.rational || joined.rational ||
        piece.ctrlpts.empty()) {
        return false;
    }
    joined.knots.pop_back();
    joined.knots.insert(joined.knots.end(),
                        piece.knots.begin() + static_cast<std::ptrdiff_t>(piece.degree) + 1,
                        piece.knots.end());
    joined.ctrlpts.insert(joined.ctrlpts.end(), piece.ctrlpts.begin() + 1, piece.ctrlpts.end());
    return true;
}

// The curve's image on the surface over the range, fitted within fit. A
// smooth interpolation cannot follow a parameter kink closely, so a curve
// with joints is fitted piece by piece between them.
std::unique_ptr<pcurve> fit_over_range(const curve& c, const QOR::interval& range, const surface& s,
                                       double fit) {
    const qstd::qor_vector<double> breaks = breaks_inside(c, range);
    if (breaks.empty()) {
        return std::unique_ptr<pcurve>(make_pcurve_by_projection(c, range, s, fit));
    }
    bs2_curve_array joined;
    double worst = 0.0;
    double from = range.low();
    for (std::size_t i = 0; i <= breaks.size(); ++i) {
        const double to = i < breaks.size() ? breaks[i] : range.high();
        double actual = 0.0;
        const bs2_curve_owner piece(
            fit_bs2_to_surface(c, QOR::interval(from, to), s, fit, &actual));
        worst = std::max(worst, actual);
        if (!append_piece(joined, bs2_curve_to_array(piece.get()))) {
            return std::unique_ptr<pcurve>(make_pcurve_by_projection(c, range, s, fit));
        }
        from = to;
    }
    bs2_curve_owner whole(bs2_curve_from_array(joined));
    auto made = std::make_unique<pcurve>(whole.get(), std::max(worst, QOR::get_resabs()), s);
    whole.release();
    return made;
}

// Fits the coedge's pcurve by projecting its edge's curve onto the face's
// surface. A pcurve runs in the coedge's parameter, which is the curve's
// parameter negated when exactly one of coedge and edge is reversed.
void fit_pcurve_by_projection(COEDGE* coedge, const curve& c, const surface& s, double fit) {
    const QOR::interval range = coedge->param_range();
    const bool negated = (coedge->sense() == REVERSED) != (coedge->edge()->sense() == REVERSED);
    std::unique_ptr<pcurve> fitted = fit_over_range(c, negated ? -range : range, s, fit);
    if (negated) {
        fitted->negate();
    }
    zm_set_coedge_geometry(coedge, new (source_file, __LINE__) PCURVE(*fitted));
}

}  // namespace

int zm_add_pcurve_to_coedge(COEDGE* coedge) {
    if (!coedge_needs_pcurve(coedge) || coedge->edge() == nullptr) {
        return 0;
    }
    if (has_pcurve(coedge)) {
        return 1;
    }
    CURVE* edge_curve = zm_get_edge_geometry(coedge->edge());
    SURFACE* face_surface = zm_get_face_geometry(get_face_of_coedge(coedge));
    const QOR::interval range = coedge->param_range();
    if (edge_curve == nullptr || !edge_curve->has_equation() || face_surface == nullptr ||
        !face_surface->has_equation() || !range.bounded() || range.empty()) {
        return 0;
    }
    // The edge's own resolution first, as the checker measures a pcurve
    // against it; the fitting tolerance when that cannot be reached.
    for (double fit : {QOR::get_resabs(), QOR::get_resfit()}) {
        const outcome fitted = api_frame(bb_type::trial, [&] {
            fit_pcurve_by_projection(coedge, edge_curve->equation(), face_surface->equation(), fit);
        });
        if (fitted.ok() && has_pcurve(coedge)) {
            return 1;
        }
    }
    return 0;
}
