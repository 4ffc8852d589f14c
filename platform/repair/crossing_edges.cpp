#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/edge_split.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

// A point where two edges meet, with each edge's parameter there.
struct contact {
    QOR::position point;
    double param1 = 0.0;
    double param2 = 0.0;
};

bool usable_curve(const EDGE* e) {
    return e != nullptr && !e->is_lost() && e->geometry() != nullptr &&
           e->geometry()->has_equation() && !e->curve_param_range().empty();
}

// The curve parameter as an edge parameter inside the edge's range (moved by
// whole periods on a periodic curve); nothing when it lies outside.
std::optional<double> edge_param_of(const EDGE* e, double curve_param, double slack) {
    const QOR::interval range = e->param_range();
    double t = e->sense() == FORWARD ? curve_param : -curve_param;
    if (e->geometry()->periodic()) {
        const double period = e->geometry()->param_period();
        t = first_branch_from(t, range.low() - slack, period);
    }
    if (t < range.low() - slack || t > range.high() + slack) {
        return std::nullopt;
    }
    return std::clamp(t, range.low(), range.high());
}

// The vertex of the edge within tol of p, or null.
// The vertex of the edge at whose end p lies: within tol (or the vertex's
// own tolerance) of the vertex, or within tol of where the edge's curve
// ends there, since a curve may stop short of its vertex by as much as the
// vertex's tolerance. Null when p lies inside the edge.
VERTEX* end_near(const EDGE* e, const QOR::position& p, double tol) {
    const std::pair<VERTEX*, double> ends[] = {{e->start(), e->start_param()},
                                               {e->end(), e->end_param()}};
    for (const auto& [v, param] : ends) {
        if (v != nullptr && (QOR::distance(v->position(), p) <= std::max(tol, v->get_tolerance()) ||
                             QOR::distance(edge_param_pos(e, param), p) <= tol)) {
            return v;
        }
    }
    return nullptr;
}

bool share_a_vertex(const EDGE* a, const EDGE* b) {
    return a->start() == b->start() || a->start() == b->end() || a->end() == b->start() ||
           a->end() == b->end();
}

// The meeting points of the two edges within tol, in increasing parameter
// on the first.
std::vector<contact> contacts_of(const EDGE* e1, const EDGE* e2, double tol) {
    std::vector<contact> found;
    const QOR::interval r1 = e1->curve_param_range();
    const QOR::interval r2 = e2->curve_param_range();
    const QOR::box b1 = e1->geometry()->make_box(&r1).widened(tol);
    const QOR::box b2 = e2->geometry()->make_box(&r2).widened(tol);
    if (!b1.overlaps(b2)) {
        return found;
    }
    curve_curve_int* hits = nullptr;
    const outcome run = error_trap([&] {
        std::unique_ptr<curve> c1(e1->geometry()->equation().subset(r1));
        std::unique_ptr<curve> c2(e2->geometry()->equation().subset(r2));
        intersect_options options;
        options.tolerance = tol;
        hits = int_cur_cur(*c1, *c2, b1 | b2, options);
    });
    // Edges that leave a shared vertex tangentially stay within tol of each
    // other for a stretch beyond it; the contact found there is that vertex.
    const bool share = share_a_vertex(e1, e2);
    for (const curve_curve_int* h = hits; run.ok() && h != nullptr; h = h->next) {
        if (share && h->relation == curve_curve_rel::tangent) {
            continue;
        }
        const std::optional<double> t1 = edge_param_of(e1, h->param1, tol);
        const std::optional<double> t2 = edge_param_of(e2, h->param2, tol);
        // Each edge must pass the point at its parameter: a split anywhere
        // else would cut the edge away from its curve.
        if (t1 && t2 && QOR::distance(edge_param_pos(e1, *t1), h->int_point) <= 2.0 * tol &&
            QOR::distance(edge_param_pos(e2, *t2), h->int_point) <= 2.0 * tol) {
            found.push_back({h->int_point, *t1, *t2});
        }
    }
    sweep_curve_curve_ints(hits);
    return found;
}

// The pieces split off edges so far, so that a pair of edges found before a
// split goes on to be compared through the pieces.
using piece_map = std::unordered_map<const EDGE*, std::vector<EDGE*>>;

void note_piece(piece_map& pieces, EDGE* from, EDGE* piece) {
    if (piece != nullptr) {
        pieces[from].push_back(piece);
    }
}

// The edge and every piece split off it, and off those pieces.
std::vector<EDGE*> with_pieces(EDGE* edge, const piece_map& pieces) {
    std::vector<EDGE*> out = {edge};
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (auto it = pieces.find(out[k]); it != pieces.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
        }
    }
    return out;
}

// Whether the first edge stays within tol of the second a little way along
// on each side of the parameter (a hundredth of its range): curves that
// lie on each other, or touch tangentially, meet all along such a stretch,
// where a crossing leaves at once.
bool run_together(const EDGE* e1, double t, const EDGE* e2, double tol) {
    const QOR::interval range = e1->param_range();
    const double step = 0.01 * range.length();
    for (double s : {t - step, t + step}) {
        const double at = std::clamp(s, range.low(), range.high());
        if (at != t && distance_to_edge(e2, edge_param_pos(e1, at)) > tol) {
            return false;
        }
    }
    return true;
}

// Resolves the first meeting of the two edges away from where they already
// share a vertex: an end of one on the other splits the other there; a
// crossing of both interiors splits both at one new vertex. Answers whether
// it changed anything.
bool resolve_first_contact(EDGE* e1, EDGE* e2, double tol, piece_map& pieces) {
    for (const contact& c : contacts_of(e1, e2, tol)) {
        VERTEX* end1 = end_near(e1, c.point, tol);
        VERTEX* end2 = end_near(e2, c.point, tol);
        if (end1 != nullptr && end2 != nullptr) {
            continue;  // they meet at their ends: a matter for vertex merging
        }
        if (end1 != nullptr || end2 != nullptr) {
            EDGE* through = end1 != nullptr ? e2 : e1;
            const double param = end1 != nullptr ? c.param2 : c.param1;
            if (EDGE* piece = split_edge_at_vertex(through, end1 != nullptr ? end1 : end2, param)) {
                note_piece(pieces, through, piece);
                return true;
            }
            continue;
        }
        if (run_together(e1, c.param1, e2, tol)) {
            continue;  // lying on each other there: not a crossing
        }
        auto* meeting = new VERTEX(new APOINT(c.point));
        EDGE* piece1 = split_edge_at_vertex(e1, meeting, c.param1);
        if (piece1 == nullptr) {
            meeting->lose();
            continue;
        }
        note_piece(pieces, e1, piece1);
        note_piece(pieces, e2, split_edge_at_vertex(e2, meeting, c.param2));
        return true;
    }
    return false;
}

// Two lines through a common vertex that are not parallel meet nowhere else,
// which spares the intersection for most neighbouring edges.
bool only_meet_at_shared_vertex(const EDGE* a, const EDGE* b) {
    const curve& ca = a->geometry()->equation();
    const curve& cb = b->geometry()->equation();
    if (ca.type() != curve_type::straight || cb.type() != curve_type::straight ||
        !share_a_vertex(a, b)) {
        return false;
    }
    const QOR::vector across = QOR::cross(static_cast<const straight&>(ca).direction(),
                                          static_cast<const straight&>(cb).direction());
    return QOR::dot(across, across) > QOR::get_resnor() * QOR::get_resnor();
}

// One resolution at a time between the two edges and their pieces, until
// none is left; each splits an edge, and the budget keeps a degenerate input
// from running long.
int resolve_pair(EDGE* a, EDGE* b, double tol, piece_map& pieces, int& budget) {
    int resolved = 0;
    for (bool changed = true; changed && budget > 0;) {
        changed = false;
        for (EDGE* x : with_pieces(a, pieces)) {
            for (EDGE* y : with_pieces(b, pieces)) {
                if (changed || x == y || !usable_curve(x) || !usable_curve(y) ||
                    only_meet_at_shared_vertex(x, y)) {
                    continue;
                }
                const double limit = std::max({tol, edge_tolerance(x), edge_tolerance(y)});
                changed = resolve_first_contact(x, y, limit, pieces);
            }
        }
        resolved += changed ? 1 : 0;
        budget -= changed ? 1 : 0;
    }
    return resolved;
}

struct boxed_edge {
    EDGE* edge;
    QOR::box box;
};

// The pairs of edges whose boxes overlap within tol, found by a sweep in x
// so that far-apart edges are never compared.
std::vector<std::pair<EDGE*, EDGE*>> nearby_pairs(const ENTITY_LIST& edges, double tol) {
    std::vector<boxed_edge> boxed;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (usable_curve(e)) {
            const QOR::interval range = e->curve_param_range();
            boxed.push_back({e, e->geometry()->make_box(&range).widened(tol)});
        }
    }
    std::stable_sort(boxed.begin(), boxed.end(), [](const boxed_edge& p, const boxed_edge& q) {
        return p.box.x_range().low() < q.box.x_range().low();
    });
    std::vector<std::pair<EDGE*, EDGE*>> pairs;
    for (std::size_t i = 0; i < boxed.size(); ++i) {
        for (std::size_t j = i + 1; j < boxed.size(); ++j) {
            if (boxed[j].box.x_range().low() > boxed[i].box.x_range().high()) {
                break;
            }
            if (boxed[i].box.overlaps(boxed[j].box)) {
                pairs.emplace_back(boxed[i].edge, boxed[j].edge);
            }
        }
    }
    return pairs;
}

int resolve_contacts(const ENTITY_LIST& edges, double tol) {
    piece_map pieces;
    int budget = 4 * edges.count() + 16;
    int resolved = 0;
    for (const auto& [a, b] : nearby_pairs(edges, tol)) {
        resolved += resolve_pair(a, b, tol, pieces, budget);
    }
    return resolved;
}

}  // namespace

outcome api_heal_edge_edge_intersection(ENTITY_LIST& entities, double tol, int& count, double) {
    return api_frame(bb_type::api, [&] {
        ENTITY_LIST edges;
        for (int i = 0; i < entities.count(); ++i) {
            if (entities[i] != nullptr) {
                check_entity_usable(entities[i], "api_heal_edge_edge_intersection");
                get_edges(entities[i], edges);
            }
        }
        count += resolve_contacts(edges, resolve_tolerance(tol));
    });
}
