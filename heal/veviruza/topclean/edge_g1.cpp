#include "heal/veviruza/topclean/edge_g1.hpp"

#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// The curve comes back to the vertex point one parameter period on from t.
bool reaches_point_again(const curve& c, double t, const QOR::position& p) {
    const double period = c.param_range().length();
    QOR::position there;
    return std::isfinite(period) && zm_wrap_curve_eval_position(c, t + period, &there) != 0 &&
           (there - p).len() <= QOR::get_resabs();
}

}  // namespace

bool zm_edge_vertex_params(EDGE* edge, double* start, double* end) {
    CURVE* entity = edge == nullptr ? nullptr : zm_get_edge_geometry(edge);
    if (entity == nullptr || !entity->has_equation()) {
        return false;
    }
    const curve& c = entity->equation();
    const QOR::position p0 = zm_get_vertex_position(edge->start());
    const QOR::position p1 = zm_get_vertex_position(edge->end());
    double t0 = 0.0;
    double t1 = 0.0;
    if (zm_wrap_curve_param(c, &t0, p0, nullptr) == 0 ||
        zm_wrap_curve_param(c, &t1, p1, nullptr) == 0) {
        return false;
    }
    const bool reversed = zm_get_edge_sense(edge) == REVERSED;
    const double resabs = QOR::get_resabs();
    if (std::fabs(t0 - t1) < resabs && (p0 - p1).len() > resabs) {
        const double sign = reversed ? -1.0 : 1.0;
        t0 = sign * edge->start_param();
        t1 = sign * edge->end_param();
    } else if ((reversed ? -t1 : t1) <= (reversed ? -t0 : t0)) {
        // The edge runs over the curve's closure: its start lies one period
        // on for a reversed edge, its end for a forward one.
        if (reversed && reaches_point_again(c, t0, p0)) {
            t0 += c.param_range().length();
        } else if (!reversed && reaches_point_again(c, t1, p1)) {
            t1 += c.param_range().length();
        }
    }
    *start = t0;
    *end = t1;
    return true;
}

namespace {

// A coedge parameter from a curve parameter: negated once for a reversed
// edge and once for a reversed coedge.
double coedge_param(COEDGE* coedge, double curve_t) {
    const bool flip = (zm_get_edge_sense(coedge->edge()) == REVERSED) !=
                      (zm_get_coedge_sense(coedge) == REVERSED);
    return flip ? -curve_t : curve_t;
}

// The surface normal of the coedge's face at the point, the uv of the
// coedge's pcurve at t as the guess when it has one.
QOR::unit_vector face_normal_at(COEDGE* coedge, const QOR::position& point, double t) {
    const surface& s = zm_get_face_geometry(get_face_of_coedge(coedge))->equation();
    PCURVE* pc = zm_get_coedge_geometry(coedge);
    if (pc != nullptr && pc->has_equation() && !version_below(bv::v2120000)) {
        const QOR::par_pos guess = pc->equation().eval_position(coedge_param(coedge, t));
        return s.point_normal(point, &guess);
    }
    return s.point_normal(point);
}

// m at one sample; false when an evaluation raised or a face or surface is
// missing.
bool normal_cross_length(const curve& c, COEDGE* first, COEDGE* second, double t, double& m) {
    for (COEDGE* coedge : {first, second}) {
        FACE* face = get_face_of_coedge(coedge);
        if (face == nullptr || zm_get_face_geometry(face) == nullptr) {
            return false;
        }
    }
    return trapped_call([&] {
               const QOR::position point = c.eval_position(t);
               m = QOR::cross(face_normal_at(first, point, t), face_normal_at(second, point, t))
                       .len();
           }) != 0;
}

void widen(double* largest, double* smallest, double m) {
    if (largest != nullptr && (*largest < 0.0 || m > *largest)) {
        *largest = m;
    }
    if (smallest != nullptr && (*smallest < 0.0 || m < *smallest)) {
        *smallest = m;
    }
}

}  // namespace

int zm_check_edge_g1(EDGE* edge, int all, double tol, double* largest, double* smallest) {
    COEDGE* first = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* second = first == nullptr ? nullptr : first->partner_or_null();
    if (second == nullptr || first->loop() == nullptr || second->loop() == nullptr ||
        first->loop() == second->loop()) {
        return 0;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    if (!zm_edge_vertex_params(edge, &t0, &t1)) {
        return 0;
    }
    const double trim = 0.05 * (t1 - t0);
    t0 += trim;
    t1 -= trim;
    const curve& c = zm_get_edge_geometry(edge)->equation();
    constexpr int samples = 5;
    for (int i = 0; i < samples; ++i) {
        const double t = t0 + i * (t1 - t0) / (samples - 1);
        double m = 0.0;
        const bool evaluated = normal_cross_length(c, first, second, t, m);
        if (evaluated) {
            widen(largest, smallest, m);
        }
        const bool passes = evaluated && m < tol;
        if (all == 0 && passes) {
            return 1;
        }
        if (all != 0 && !passes) {
            return 0;
        }
    }
    return all != 0 ? 1 : 0;
}
