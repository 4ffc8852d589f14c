// The entity checker's topology checks: links, rings, senses, tolerances
// and missing geometry.

#include <cmath>
#include <unordered_set>

#include "platform/base/tolerances.hpp"
#include "platform/intersect/internal/entity_checks_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace intersect_internal {

namespace {

// Tolerances above this share of the model's box diagonal swallow whole
// features of the model: no healing result can be trusted with them.
constexpr double absurd_tolerance_share = 0.1;

double gap_between(const QOR::position& a, const QOR::position& b) {
    return (a - b).len();
}

}  // namespace

// The result is never below resabs. A plain edge contributes 0, and a negative stored value such
// as the unset marker -1 is clamped to 0 before resabs is added, so it can't shrink the sum.
double edge_check_tolerance(const EDGE* e) {
    const double own = is_TEDGE(e) ? static_cast<const TEDGE*>(e)->get_tolerance() : 0.0;
    return std::max(own, 0.0) + QOR::get_resabs();
}

double vertex_check_tolerance(const VERTEX* v) {
    return std::max(v->get_tolerance(), 0.0) + QOR::get_resabs();
}

// Follows the next links from the start coedge. Wrong owners, back links and vertices are reported
// and the walk goes on; it ends at a missing successor, on return to the start, or at a coedge
// already met. Each pass adds a new coedge to the set, so damaged links can't make it run forever.
void check_loop_links(LOOP* loop, finding_sink& sink) {
    COEDGE* start = loop->start();
    if (start == nullptr) {
        sink.add(CKID_open_loop, {loop}, 0.0, "loop without coedges (0 coedges)");
        return;
    }
    std::unordered_set<const COEDGE*> seen;
    COEDGE* c = start;
    while (true) {
        // Inserting before the checks makes the set's size the 1-based position of c: the start
        // coedge is reported as position 1.
        seen.insert(c);
        if (c->loop() != loop) {
            sink.add(CKID_loop_links, {loop, c}, static_cast<double>(seen.size()),
                     finding_text("coedge owned by another loop, at position", seen.size()));
        }
        COEDGE* n = c->next();
        if (n == nullptr) {
            sink.add(CKID_open_loop, {loop, c}, static_cast<double>(seen.size()),
                     finding_text("open loop: a coedge has no successor, after coedges",
                                  static_cast<double>(seen.size())));
            return;
        }
        if (n->previous() != c) {
            sink.add(CKID_loop_links, {loop, c}, static_cast<double>(seen.size()),
                     finding_text("next and previous links disagree, at position", seen.size()));
        }
        // Vertices are compared by identity, not by place: two separate vertices at the same point
        // are reported with gap 0. A gap of -1 means that one of the two vertices is missing, so
        // there was no distance to measure.
        if (c->end() != n->start()) {
            const double gap = c->end() != nullptr && n->start() != nullptr
                                   ? gap_between(c->end()->position(), n->start()->position())
                                   : -1.0;
            sink.add(CKID_coedges_apart, {c, n}, gap,
                     finding_text("consecutive coedges do not share a vertex, gap", gap));
        }
        // This test must come before the one on the set. The start is in the set from the first
        // pass, so a properly closed loop would otherwise be reported as a cycle that misses its
        // start.
        if (n == start) {
            return;
        }
        // With links A, B, C and back to B, the walk stops here at B with 3 coedges seen.
        if (seen.count(n) != 0) {
            sink.add(CKID_loop_links, {loop, n}, static_cast<double>(seen.size()),
                     finding_text("loop runs into a cycle that misses its start, after coedges",
                                  static_cast<double>(seen.size())));
            return;
        }
        c = n;
    }
}

// Walks the partner links from the edge's own coedge. An edge with no coedge, or with a single
// coedge that has no partner, gives no finding.
void check_partner_ring(EDGE* edge, finding_sink& sink) {
    COEDGE* first = edge->coedge();
    if (first == nullptr) {
        return;
    }
    std::unordered_set<const COEDGE*> seen;
    COEDGE* c = first;
    // The insert is also the stop test: it fails at the first coedge met twice, which leaves c on
    // that coedge for the check after the loop.
    while (c != nullptr && seen.insert(c).second) {
        if (c->edge() != edge) {
            sink.add(CKID_partner_ring, {edge, c}, static_cast<double>(seen.size()),
                     finding_text("partner ring holds a coedge of another edge, at position",
                                  static_cast<double>(seen.size())));
        }
        COEDGE* next = c->partner_or_null();
        // A null partner is accepted only on the first coedge, where it means an edge used once.
        // Further along, it means a chain that never returns.
        if (next == nullptr && c != first) {
            sink.add(CKID_partner_ring, {edge, c}, static_cast<double>(seen.size()),
                     finding_text("partner ring does not close, coedges in it",
                                  static_cast<double>(seen.size())));
            return;
        }
        c = next;
    }
    // A sound ring stops on its first coedge. With links first, B, C and back to B, c ends on B
    // and the finding counts 3 coedges.
    if (c != nullptr && c != first) {
        sink.add(
            CKID_partner_ring, {edge, c}, static_cast<double>(seen.size()),
            finding_text("partner ring runs into a cycle that misses the edge's coedge, coedges",
                         static_cast<double>(seen.size())));
    }
}

// In a single-sided shell every edge between two faces is used once each
// way; two uses in one sense mean that one of the faces faces the wrong
// way.
void check_coedge_senses(EDGE* edge, finding_sink& sink) {
    COEDGE* a = edge->coedge();
    if (a == nullptr) {
        return;
    }
    COEDGE* b = a->partner_or_null();
    // Only a ring of exactly two coedges is judged. With three or more, b's partner is not a, and
    // no pairing of senses is assumed.
    if (b == nullptr || b->partner_or_null() != a || a->loop() == nullptr || b->loop() == nullptr) {
        return;
    }
    FACE* fa = a->loop()->face();
    FACE* fb = b->loop()->face();
    // An edge where a face meets itself is left out, as are double-sided faces and faces of
    // different shells, because the rule of opposite senses is applied only between two faces of
    // one shell.
    if (fa == nullptr || fb == nullptr || fa == fb || fa->sides() != SINGLE_SIDED ||
        fb->sides() != SINGLE_SIDED || fa->shell() != fb->shell()) {
        return;
    }
    if (a->sense() == b->sense()) {
        sink.add(CKID_coedge_sense, {edge, fa, fb}, 2.0,
                 "two faces of a single-sided shell use the edge in the same sense (2 coedges)");
    }
}

void check_tolerances(ENTITY* e, finding_sink& sink) {
    double tol = 0.0;
    if (is_TEDGE(e)) {
        tol = static_cast<TEDGE*>(e)->get_tolerance();
    } else if (is_VERTEX(e)) {
        tol = static_cast<VERTEX*>(e)->get_tolerance();
    } else {
        return;
    }
    // -1 is the unset tolerance, read as resabs.
    if (tol == -1.0) {
        return;
    }
    // For a diagonal of 50 the limit is 5, so a tolerance of 6 is reported and one of 4 passes.
    const double limit = absurd_tolerance_share * sink.model_size();
    // NaN compares false with everything, so it would slip past the size test below. That test
    // also needs a positive model size, since a limit of 0 would condemn every positive tolerance.
    if (!std::isfinite(tol) || tol < 0.0) {
        sink.add(CKID_bad_tolerance, {e}, tol, finding_text("tolerance not a size", tol));
    } else if (sink.model_size() > 0.0 && tol > limit) {
        sink.add(CKID_bad_tolerance, {e}, tol,
                 finding_text(
                     "tolerance absurd for the model's size, above a tenth of its diagonal", tol));
    }
}

void check_missing_geometry(ENTITY* e, finding_sink& sink) {
    if (is_FACE(e)) {
        const SURFACE* s = static_cast<FACE*>(e)->geometry();
        // A surface object without an equation counts as missing, just like a null pointer.
        if (s == nullptr || !s->has_equation()) {
            sink.add(CKID_missing_geometry, {e}, 0.0, "face without a surface");
        }
        return;
    }
    if (is_EDGE(e)) {
        auto* edge = static_cast<EDGE*>(e);
        const CURVE* c = edge->geometry();
        // A degenerate edge (a pole) needs no curve; any other does.
        if ((c == nullptr || !c->has_equation()) && edge->start() != edge->end()) {
            // The span is only measured when both vertices exist; with one of them null it is
            // reported as 0.
            const double span =
                edge->start() != nullptr && edge->end() != nullptr
                    ? gap_between(edge->start()->position(), edge->end()->position())
                    : 0.0;
            sink.add(CKID_missing_geometry, {e}, span,
                     finding_text("edge between distinct vertices without a curve, span", span));
        }
    }
}

// A shell without faces gives false, and the first face that is not single-sided ends the search.
bool single_sided_shell(SHELL* shell) {
    bool single_sided = shell->first_face() != nullptr;
    for (FACE* f = shell->first_face(); f != nullptr && single_sided; f = f->next_face()) {
        single_sided = f->sides() == SINGLE_SIDED;
    }
    return single_sided;
}

// Counts distinct edges, not coedges. The output pointer may be null, and it is written only when
// an open edge is found, so the caller must initialise it.
int open_edges_of_shell(SHELL* shell, EDGE** first) {
    std::unordered_set<const EDGE*> seen;
    int open = 0;
    for (FACE* f = shell->first_face(); f != nullptr; f = f->next_face()) {
        for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
            for_each_loop_coedge(l, [&](const COEDGE* c) {
                EDGE* e = c->edge();
                // Each edge is judged once, by the first of its coedges met in this shell. The
                // return leaves only the lambda, not the function.
                if (e == nullptr || !seen.insert(e).second) {
                    return;
                }
                // A pole's degenerate edge bounds nothing and has no partner
                // to meet.
                const bool degenerate = e->geometry() == nullptr && e->start() == e->end();
                if (!degenerate && c->partner_or_null() == nullptr) {
                    // The count is tested before it is raised, so only the first open edge is
                    // stored.
                    if (open++ == 0 && first != nullptr) {
                        *first = e;
                    }
                }
            });
        }
    }
    return open;
}

void check_shells_closed(LUMP* lump, finding_sink& sink) {
    for (SHELL* shell = lump->shell(); shell != nullptr; shell = shell->next()) {
        EDGE* first_open = nullptr;
        // Shells with any face that is not single-sided are skipped by taking their count as 0.
        // The others give at most one finding each, carrying the number of open edges and the
        // first one as a place to look.
        const int open = single_sided_shell(shell) ? open_edges_of_shell(shell, &first_open) : 0;
        if (open > 0) {
            sink.add(CKID_open_shell, {shell, first_open}, static_cast<double>(open),
                     finding_text("the shell of a solid is open: edges used by one face only",
                                  static_cast<double>(open)));
        }
    }
}

}  // namespace intersect_internal
