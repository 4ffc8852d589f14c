// Walks of the model filed with the intersector: the body traversal and
// the ordering of coedges around an edge.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/intersect/containment.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace {

// Each subshell is visited before its children, and they before its next sibling. The next link is
// read after the visit, so the visitor must leave s alive and in its chain.
void visit_subshells(SUBSHELL* first, QOR::function_ref<void(ENTITY*)> visit) {
    for (SUBSHELL* s = first; s != nullptr; s = s->next()) {
        visit(s);
        visit_subshells(s->child(), visit);
    }
}

// The angle in [0, 2 pi) from a to b, turning about the axis.
double angle_about(const QOR::vector& a, const QOR::vector& b, const QOR::vector& axis) {
    // The lengths of a and b scale both arguments alike, so neither need be a unit vector. With a
    // along x, b along -y and the axis along z, atan2(-1, 0) gives -pi/2, returned as 3 pi/2.
    const double angle = std::atan2(QOR::dot(QOR::cross(a, b), axis), QOR::dot(a, b));
    return angle < 0.0 ? angle + 2.0 * 3.14159265358979323846 : angle;
}

}  // namespace

void traverse_body(BODY* body, QOR::function_ref<void(ENTITY*)> visit) {
    if (body == nullptr) {
        return;
    }
    visit(body);
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        visit(lump);
        for (SHELL* shell = lump->shell(); shell != nullptr; shell = shell->next()) {
            visit(shell);
            visit_subshells(shell->subshell(), visit);
        }
    }
}

void sort_coedges(EDGE* edge) {
    if (edge == nullptr || edge->coedge() == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "sort_coedges", "an edge with coedges");
    }
    std::vector<COEDGE*> ring;
    // The search also ends the walk when the partner links close on a coedge other than the first.
    for (COEDGE* c = edge->coedge();
         c != nullptr && std::find(ring.begin(), ring.end(), c) == ring.end();
         c = c->partner_or_null()) {
        ring.push_back(c);
    }
    if (ring.size() < 3) {
        return;
    }
    const QOR::interval r = edge->param_range();
    const double t = 0.5 * (r.start_pt() + r.end_pt());
    const QOR::unit_vector axis = edge_param_dir(edge, t);
    std::vector<std::pair<double, COEDGE*>> around;
    QOR::vector first_in;
    for (COEDGE* c : ring) {
        if (c->loop() == nullptr || c->loop()->face() == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "sort_coedges",
                            "a coedge of the ring lies on no face");
        }
        const QOR::vector in = coedge_in_dir(c, c->sense() == REVERSED ? -t : t);
        if (c == ring.front()) {
            first_in = in;
        }
        around.emplace_back(c == ring.front() ? 0.0 : angle_about(first_in, in, axis), c);
    }
    // The first coedge stays in front as the zero of the angles; equal angles keep their ring
    // order.
    std::stable_sort(around.begin() + 1, around.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Links change only after the whole ring has passed the face check, so a raise leaves it as it
    // was. Angles of 0, 270 and 90 degrees for c0, c1 and c2 link c0 to c2, c2 to c1 and c1 to c0.
    for (std::size_t i = 0; i < around.size(); ++i) {
        around[i].second->set_partner(around[(i + 1) % around.size()].second);
    }
}
