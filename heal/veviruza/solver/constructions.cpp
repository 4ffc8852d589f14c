/*
 * Answers small geometric questions on lines, planes and circles by reducing the harder ones to
 * the crossing of two lines. Two planes meet through a line drawn in each, a circle through three
 * points and an incircle centre come from two bisectors, and circles in different planes are cut
 * by the common line of those planes. The intersection and circle functions write through the
 * caller's pointers and return whether the construction succeeded, so the return value has to be
 * tested first. The last three functions work on topology and attributes instead: one collects
 * edges, the other two change the model.
 */
#include "heal/veviruza/solver/constructions.hpp"

#include <cmath>
#include <numbers>

#include "heal/veviruza/attrib/snap_attribs.hpp"
#include "heal/veviruza/solver/solver_numeric.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/cellular/group.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

namespace {

bool parallel_directions(const vector& u, const vector& v) {
    return zm_angle_matches(u, v, 0.0, QOR::get_resnor()) != 0;
}

bool perpendicular_directions(const vector& u, const vector& v) {
    return zm_angle_matches(u, v, std::numbers::pi / 2, QOR::get_resnor()) != 0;
}

// Compares the distance from the centre alone, so that the point lies in the circle's plane has to
// follow from how it was made.
bool on_circle(const position& x, const position& centre, double radius) {
    return std::abs(QOR::distance(x, centre) - radius) <= QOR::get_resabs();
}

// The foot of p on the line through `root` along the unit direction d.
position foot_on_line(const position& p, const position& root, const vector& d) {
    // d must have length 1: the dot product is then the distance along the line and needs no
    // division.
    return root + d * QOR::dot(p - root, d);
}

}  // namespace

// Skew lines succeed too, so a 1 does not prove that the lines meet. With l1 along x through the
// origin and l2 along y through (3,-2,0), n is (0,0,1), s is 2 and the point is (3,0,0).
int zm_intersect_lines(const straight& l1, const straight& l2, position* out) {
    const vector& d1 = l1.direction();
    const vector& d2 = l2.direction();
    if (parallel_directions(d1, d2)) {
        return 0;
    }
    const vector n = QOR::cross(d1, d2);
    // The formula below divides by the square of this length, so a vanishing cross product must
    // not get past here.
    if (n.len() < QOR::get_resnor()) {
        return 0;
    }
    const double s =
        QOR::dot(QOR::cross(d1, l1.root_point() - l2.root_point()), n) / QOR::dot(n, n);
    *out = l2.root_point() + d2 * s;
    return 1;
}

int zm_intersect_planes(const plane& p, const plane& q, straight* out) {
    if (parallel_directions(p.normal(), q.normal())) {
        return 0;
    }
    const unit_vector m = QOR::normalise(QOR::cross(p.normal(), q.normal()));
    // A line in each plane, across the common line.
    const straight across_p(p.root_point(), QOR::normalise(QOR::cross(m, p.normal())));
    const straight across_q(q.root_point(), QOR::normalise(QOR::cross(m, q.normal())));
    position x;
    // The roots may lie at different places along m, which leaves these two lines skew. The answer
    // is still on the common line, because the point taken on across_q is offset from across_p
    // along m only. For z = 0 with root (0,0,0) and x = 1 with root (1,5,7) it is (1,5,0).
    if (zm_intersect_lines(across_p, across_q, &x) == 0) {
        return 0;
    }
    *out = straight(x, m);
    return 1;
}

// The line's parameter at the plane directly: the same point as the
// construction through an in-plane line, without its zero direction for a
// line along the normal.
int zm_intersect_line_plane(const straight& l, const plane& p, position* out) {
    const vector& d = l.direction();
    const vector& n = p.normal();
    // This case must go first, since dot(d, n) is the divisor below and vanishes for a line along
    // the plane.
    if (perpendicular_directions(d, n)) {
        *out = l.root_point() + n * QOR::dot(p.root_point() - l.root_point(), n);
        return 0;
    }
    *out = l.root_point() + d * (QOR::dot(p.root_point() - l.root_point(), n) / QOR::dot(d, n));
    return 1;
}

int zm_intersect_line_circle(const straight& l, const ellipse& c, position* x1, position* x2) {
    const vector& d = l.direction();
    const position f = foot_on_line(c.centre(), l.root_point(), d);
    const double h = QOR::distance(f, c.centre());
    const double r = c.major_radius();
    // Half the chord by Pythagoras: radius 5 and h = 3 give 4. The absolute value keeps the root
    // real when rounding puts h just above the radius at a tangent line. A clear miss gets a
    // meaningless length here and is turned down by the distance checks below. A line along the
    // circle's normal can touch it only at the foot, hence 0.
    const double half =
        parallel_directions(d, c.normal()) ? 0.0 : std::sqrt(std::abs(r * r - h * h));
    *x1 = f + d * half;
    *x2 = f - d * half;
    // Both points are equally far from the centre but for rounding, so one may pass at the limit
    // of resabs while the other fails; the passing one then stands for both.
    if (!on_circle(*x1, c.centre(), r)) {
        *x1 = *x2;
    }
    if (!on_circle(*x2, c.centre(), r)) {
        *x2 = *x1;
    }
    return on_circle(*x1, c.centre(), r) ? 1 : 0;
}

namespace {

int intersect_coplanar_circles(const ellipse& a, const ellipse& b, position* x1, position* x2) {
    const double ra = a.major_radius();
    const double rb = b.major_radius();
    const double resabs = QOR::get_resabs();
    vector d = b.centre() - a.centre();
    const double x = d.len();
    // Inner tangency with a inside b: the common point lies beyond a's
    // centre, away from b's. Compared within resabs like the tangency test
    // below, so that a near tangency is not taken on the wrong side.
    if (std::abs(x - (rb - ra)) <= resabs) {
        // With ra = 1, rb = 3 and b's centre at distance 2 along x, the common point is at -1.
        // Whenever d is turned, the next test also holds, so the crossing case never sees a turned
        // d.
        d = -d;
    }
    if (std::abs(x - (ra + rb)) <= resabs || std::abs(x - std::abs(ra - rb)) <= resabs) {
        *x1 = a.centre() + QOR::normalise(d) * ra;
        *x2 = *x1;
    } else {
        // The cosine below is divided by ra * x, which vanishes for concentric circles or a zero
        // radius.
        if (std::abs(x * ra) < QOR::get_resnor()) {
            return 0;
        }
        // Law of cosines for the angle at a's centre between d and a common point: ra = 3, rb = 4,
        // x = 5 give 18 / 30 = 0.6. A value beyond 1 in size means that the circles are apart or
        // one lies inside the other.
        const double cos_t = (x * x + ra * ra - rb * rb) / (2 * ra * x);
        if (std::abs(cos_t) > 1.0) {
            return 0;
        }
        const double t = std::acos(cos_t);
        *x1 = a.centre() + QOR::normalise(d * QOR::rotate_transf(t, a.normal())) * ra;
        *x2 = a.centre() + QOR::normalise(d * QOR::rotate_transf(-t, a.normal())) * ra;
    }
    // The points were built at distance ra from a's centre, so it is b's circle that has to
    // confirm them.
    return on_circle(*x1, b.centre(), rb) || on_circle(*x2, b.centre(), rb) ? 1 : 0;
}

}  // namespace

int zm_intersect_two_circles(const ellipse& a, const ellipse& b, position* x1, position* x2) {
    if (parallel_directions(a.normal(), b.normal())) {
        return intersect_coplanar_circles(a, b, x1, x2);
    }
    straight common;
    if (zm_intersect_planes(plane(a.centre(), a.normal()), plane(b.centre(), b.normal()),
                            &common) == 0) {
        return 0;
    }
    position p1, p2, q1, q2;
    // The common line lies in both circles' planes, as the distance-only check of the line-circle
    // step needs.
    if (zm_intersect_line_circle(common, a, &p1, &p2) == 0 ||
        zm_intersect_line_circle(common, b, &q1, &q2) == 0) {
        return 0;
    }
    const double resabs = QOR::get_resabs();
    // A point of a may match either point of b: on one line, centre 0 with radius 1 gives 1 and
    // -1, centre 3 with radius 2 gives 5 and 1, so p1 meets q2. As p2 has no match, both outputs
    // become p1.
    const auto on_b = [&](const position& p) {
        return zm_points_coincide(p, q1, resabs) != 0 || zm_points_coincide(p, q2, resabs) != 0;
    };
    const bool first = on_b(p1);
    const bool second = on_b(p2);
    if (!first && !second) {
        return 0;
    }
    *x1 = first ? p1 : p2;
    *x2 = second ? p2 : p1;
    return 1;
}

bool zm_circle_through_three_points(const position& a, const position& b, const position& c,
                                    position* centre, double* radius) {
    // The length is twice the triangle's area, so it vanishes for coincident points as well as for
    // collinear ones.
    const vector normal = QOR::cross(a - b, b - c);
    if (normal.len() < QOR::get_resnor()) {
        return false;
    }
    const unit_vector n = QOR::normalise(normal);
    // Crossing n with a chord gives the direction in the triangle's plane that is square to the
    // chord, so both bisectors lie in one plane and meet at the centre.
    const straight bisector_ab(QOR::midpoint(a, b), QOR::normalise(QOR::cross(n, a - b)));
    const straight bisector_bc(QOR::midpoint(c, b), QOR::normalise(QOR::cross(n, b - c)));
    if (zm_intersect_lines(bisector_ab, bisector_bc, centre) == 0) {
        return false;
    }
    *radius = QOR::distance(*centre, b);
    return true;
}

namespace {

// Of the two bisectors of the lines along u and v through p, the one that
// passes nearer o (the sum direction only when strictly nearer).
bool nearer_bisector(const vector& u, const vector& v, const position& p, const position& o,
                     straight* out) {
    // Sum and difference bisect the angles only because u and v have equal length. Reversing one
    // line swaps the two, so the choice is made by o and not by the directions.
    const vector sum = u + v;
    const vector difference = u - v;
    if (sum.is_zero(QOR::get_resnor()) || difference.is_zero(QOR::get_resnor())) {
        return false;
    }
    const unit_vector s = QOR::normalise(sum);
    const unit_vector d = QOR::normalise(difference);
    const double to_sum = QOR::distance(o, foot_on_line(o, p, s));
    const double to_difference = QOR::distance(o, foot_on_line(o, p, d));
    *out = straight(p, to_sum < to_difference ? s : d);
    return true;
}

}  // namespace

int zm_incircle_centre_of_three_lines(const straight& l1, const straight& l2, const straight& l3,
                                      const position& p12, const position& p23, const position& o,
                                      position* centre) {
    straight first, second;
    if (!nearer_bisector(l1.direction(), l2.direction(), p12, o, &first) ||
        !nearer_bisector(l2.direction(), l3.direction(), p23, o, &second)) {
        return 0;
    }
    return zm_intersect_lines(first, second, centre);
}

int zm_farthest_of_three_points(const position& o, const position& a, const position& b,
                                const position& c) {
    const double da = QOR::distance(o, a);
    const double db = QOR::distance(o, b);
    const double dc = QOR::distance(o, c);
    // The <= comparisons let the later point win a tie: distances 2, 2, 1 give 2, and three equal
    // ones give 3.
    if (da <= db) {
        return db <= dc ? 3 : 2;
    }
    return da <= dc ? 3 : 1;
}

unit_vector zm_perpendicular_unit_vector(unit_vector* out, const unit_vector& v) {
    // The cross product with x would vanish for a v along x, so y takes its place there.
    const unit_vector& w = parallel_directions(v, QOR::x_axis) ? QOR::y_axis : QOR::x_axis;
    *out = QOR::normalise(QOR::cross(v, w));
    return *out;
}

position zm_cone_apex(position* out, const cone& c) {
    const double sine = c.sine_angle();
    const double cosine = c.cosine_angle();
    if (std::abs(cosine) < QOR::get_resnor()) {
        *out = c.root_point();
        return *out;
    }
    const double t = std::abs(sine / cosine);
    if (t == 0.0) {
        *out = position(0, 0, 0);
        return *out;
    }
    // The radius shrinks by t per unit along the axis: radius 6, sine 0.6 and cosine 0.8 give t =
    // 0.75 and h = 8. With equal signs the apex lies 8 behind the root, against the axis
    // direction.
    const double h = c.major_axis().len() / t;
    const bool signs_differ = (sine >= 0.0) != (cosine >= 0.0);
    *out = signs_differ ? c.root_point() + c.direction() * h : c.root_point() - c.direction() * h;
    return *out;
}

void zm_edges_between_listed_faces(const ENTITY_LIST& faces, ENTITY_LIST& edges) {
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (f == nullptr) {
            continue;
        }
        ENTITY_LIST coedges;
        get_entities_of_type(COEDGE_TYPE, f, coedges);
        // Starts empty for each f, so further edges shared with the same neighbour add nothing.
        ENTITY_LIST met;
        for (int k = 0; k < coedges.count(); ++k) {
            auto* ce = static_cast<COEDGE*>(coedges[k]);
            COEDGE* partner = ce->partner_or_null();
            FACE* g = partner == nullptr ? nullptr : get_face_of_coedge(partner);
            if (g == nullptr || g == f) {
                continue;
            }
            const int at = faces.lookup(g);
            // Faces before f in the list were handled as f already.
            if (at <= i || met.contains(g)) {
                continue;
            }
            met.add(g);
            edges.add(ce->edge());
        }
    }
}

void zm_remove_group_attrib(ENTITY* entity) {
    if (entity == nullptr) {
        return;
    }
    auto* a = static_cast<ATTRIB_GROUP*>(find_attrib(entity, ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE));
    if (a == nullptr) {
        return;
    }
    // The group is reached through the attribute, so the entity leaves it before the attribute is
    // lost. Nothing here loses the GROUP itself.
    if (GROUP* g = a->group()) {
        g->remove(entity);
    }
    a->unhook();
    a->lose();
}

void zm_remove_face_group_attribs(ENTITY* entity) {
    if (entity == nullptr) {
        return;
    }
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, entity, faces);
    for (int i = 0; i < faces.count(); ++i) {
        zm_remove_group_attrib(faces[i]);
        // A face may carry several marks; searching afresh each time avoids stepping on from a
        // mark already lost.
        while (ATTRIB* mark = find_leaf_attrib(faces[i], ATTRIB_ZM_FACE_SNAP_TYPE)) {
            mark->unhook();
            mark->lose();
        }
    }
}
