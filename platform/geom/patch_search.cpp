#include "platform/geom/internal/patch_search.hpp"

#include <BSplCLib.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/geom/internal/spline_impl.hpp"

namespace geom_internal {

namespace {

// A knot span [lo, hi) and the first of the degree + 1 poles it depends on
// (1-based, the engine's numbering).
struct span {
    double lo;
    double hi;
    int first_pole;
};

std::vector<span> spans_of(const TColStd_Array1OfReal& flat, int degree, int poles) {
    std::vector<span> out;
    for (int k = degree + 1; k <= poles; ++k) {
        if (flat(k + 1) > flat(k)) {
            out.push_back({flat(k), flat(k + 1), k - degree});
        }
    }
    return out;
}

// Sample i of n + 1 across the span, the last one just below its end.
double inside(const span& s, int i, int n) {
    const double t = s.lo + (s.hi - s.lo) * i / n;
    return i == n ? s.hi - (s.hi - s.lo) * 1e-12 : t;
}

TColStd_Array1OfReal flat_knots(const TColStd_Array1OfInteger& mults, int degree) {
    return TColStd_Array1OfReal(1, BSplCLib::KnotSequenceLength(mults, degree, Standard_False));
}

struct patch {
    double bound_sq;  // squared distance from the point to the patch's box
    std::size_t u_span;
    std::size_t v_span;
};

double box_distance_sq(const Geom_BSplineSurface& s, const span& su, const span& sv, int du, int dv,
                       const QOR::position& p) {
    double lo[3] = {1e300, 1e300, 1e300};
    double hi[3] = {-1e300, -1e300, -1e300};
    for (int i = su.first_pole; i <= su.first_pole + du; ++i) {
        for (int j = sv.first_pole; j <= sv.first_pole + dv; ++j) {
            const gp_Pnt& q = s.Pole(i, j);
            const double c[3] = {q.X(), q.Y(), q.Z()};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        }
    }
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double x = p.coordinate(a);
        const double gap = x < lo[a] ? lo[a] - x : (x > hi[a] ? x - hi[a] : 0.0);
        d2 += gap * gap;
    }
    return d2;
}

// The nearest sample of a patch, and the patch's bound.
struct start_point {
    double dist_sq;
    QOR::par_pos uv;
    double bound_sq;
    QOR::position point;
};

// Whether start k is the point of a start before it. The starts are sorted
// by distance, so such a start lies in the run of (nearly) equal distances
// just before k.
bool repeats_earlier(const std::vector<start_point>& starts, std::size_t k, double same_sq) {
    const double same = std::sqrt(same_sq);
    const double dist = std::sqrt(starts[k].dist_sq);
    for (std::size_t i = k; i-- > 0 && dist - std::sqrt(starts[i].dist_sq) <= same;) {
        if (QOR::distance_sq(starts[i].point, starts[k].point) <= same_sq) {
            return true;
        }
    }
    return false;
}

}  // namespace

surface_foot patch_search(const Handle(Geom_BSplineSurface) & s, surface_evaluator eval,
                          const surface_domain& domain, const QOR::position& p) {
    const int du = s->UDegree();
    const int dv = s->VDegree();
    TColStd_Array1OfReal flat_u = flat_knots(s->UMultiplicities(), du);
    TColStd_Array1OfReal flat_v = flat_knots(s->VMultiplicities(), dv);
    s->UKnotSequence(flat_u);
    s->VKnotSequence(flat_v);
    const std::vector<span> us = spans_of(flat_u, du, s->NbUPoles());
    const std::vector<span> vs = spans_of(flat_v, dv, s->NbVPoles());
    std::vector<patch> patches;
    patches.reserve(us.size() * vs.size());
    for (std::size_t i = 0; i < us.size(); ++i) {
        for (std::size_t j = 0; j < vs.size(); ++j) {
            patches.push_back({box_distance_sq(*s, us[i], vs[j], du, dv, p), i, j});
        }
    }
    std::stable_sort(patches.begin(), patches.end(),
                     [](const patch& a, const patch& b) { return a.bound_sq < b.bound_sq; });
    GeomAdaptor_Surface adaptor(s);
    // Sample the patches nearest first; a patch whose box lies beyond the
    // nearest sample so far cannot hold a nearer point.
    const int nu = du + 2;
    const int nv = dv + 2;
    std::vector<start_point> starts;
    double nearest = 1e300;
    for (const patch& candidate : patches) {
        if (candidate.bound_sq >= nearest) {
            break;
        }
        const span& su = us[candidate.u_span];
        const span& sv = vs[candidate.v_span];
        // The span's edges are sampled just inside, so that the adaptor
        // builds the span's basis once.
        start_point local{1e300, {}, candidate.bound_sq, {}};
        for (int i = 0; i <= nu; ++i) {
            const double u = inside(su, i, nu);
            for (int j = 0; j <= nv; ++j) {
                const double v = inside(sv, j, nv);
                const QOR::position q = from_gp(adaptor.Value(u, v));
                const double d = QOR::distance_sq(q, p);
                if (d < local.dist_sq) {
                    local = {d, {u, v}, candidate.bound_sq, q};
                }
            }
        }
        starts.push_back(local);
        nearest = std::min(nearest, local.dist_sq);
    }
    // Newton from the nearest sample of every patch that may still hold a
    // nearer foot, best samples first so that the bound tightens quickly:
    // far from the surface the distance is flat and the samples alone do
    // not tell the patches apart.
    std::stable_sort(starts.begin(), starts.end(), [](const start_point& a, const start_point& b) {
        return a.dist_sq < b.dist_sq;
    });
    // Patches around a pole share its point as their nearest sample; one
    // start from it is enough (the search leaves a pole by its steepest way
    // off, wherever along the collapsed line it starts).
    std::vector<newton_start> ordered;
    ordered.reserve(starts.size());
    const double same_sq = coincidence_sq(p);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (repeats_earlier(starts, k, same_sq)) {
            continue;
        }
        ordered.push_back({starts[k].uv, starts[k].bound_sq});
    }
    return nearest_from_starts(eval, domain, p, ordered.data(), ordered.size());
}

}  // namespace geom_internal
