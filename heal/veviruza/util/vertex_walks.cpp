/*
 * Collects the edges, coedges, faces and surfaces around a vertex by walking its coedges. A work
 * list is seeded from the vertex's linked edges and grows through partners and loop neighbours
 * while it is read; it keeps each coedge once, so the walk ends. The coedge, face and surface
 * queries build on the edge query. Two replaceable functions steer that query, one deciding which
 * vertices count as the same, the other giving the partner to cross to; both are shared by all
 * threads. The query between two vertices uses the first but crosses by the kernel's partner.
 */
#include "heal/veviruza/util/vertex_walks.hpp"

#include <array>

#include "platform/base/containers.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

bool only_itself(VERTEX* u, VERTEX* t) {
    return u == t;
}

vertex_equivalence_fn equivalence_test = only_itself;

COEDGE* kernel_partner(COEDGE* c) {
    return c->partner_or_null();
}

coedge_partner_fn walk_partner = kernel_partner;

// Equivalence with one target vertex, each neighbour asked once. A vertex
// has few neighbours, so the answers are kept in a short list searched in
// order, inline while they fit.
class vertex_memo {
  public:
    explicit vertex_memo(VERTEX* target) : target_(target) {}
    bool same(VERTEX* u) {
        if (u == nullptr) {
            return false;
        }
        // The target and null are settled without calling the test and take no place in the memo.
        if (u == target_) {
            return true;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            // Answers 0 to 11 are inline and later ones in more_: with 15 kept, the last has i =
            // 14 and is more_[2].
            const answer& a =
                i < inline_answers_.size() ? inline_answers_[i] : more_[i - inline_answers_.size()];
            if (a.vertex == u) {
                return a.same;
            }
        }
        // The neighbour is passed first and the target second. The answer holds for the life of
        // this memo, which is one walk.
        const answer a{u, equivalence_test(u, target_)};
        if (count_ < inline_answers_.size()) {
            inline_answers_[count_] = a;
        } else {
            more_.push_back(a);
        }
        ++count_;
        return a.same;
    }

  private:
    struct answer {
        VERTEX* vertex = nullptr;
        bool same = false;
    };
    VERTEX* target_;
    std::array<answer, 12> inline_answers_{};
    qstd::qor_vector<answer> more_;
    std::size_t count_ = 0;
};

// The work list starts with the coedge of every edge of the vertex.
void seed_with_coedges_of_edges(VERTEX* vertex, ENTITY_LIST& work) {
    // One link into each edge group is enough as a seed, since the walk reaches the rest of the
    // group; an edge without a coedge offers no way in.
    for (int i = 0; i < vertex->count_edges(); ++i) {
        EDGE* edge = vertex->edge(i);
        if (edge != nullptr && edge->coedge() != nullptr) {
            work.add(edge->coedge());
        }
    }
}

void add_if(ENTITY_LIST& work, COEDGE* c) {
    if (c != nullptr) {
        work.add(c);
    }
}

bool either_end_same(vertex_memo& memo, const COEDGE* c) {
    return c != nullptr && (memo.same(c->start()) || memo.same(c->end()));
}

void visit_current(vertex_memo& memo, COEDGE* c, ENTITY_LIST& work, ENTITY_LIST& list) {
    // Take a loop of v-u, u-w and w-v, starting from v-u. Its start is v, so its edge is listed
    // and w-v joins the work as previous; u-w is left out because it does not end at v. At w-v the
    // end is v, so its edge is listed, and its next, v-u, is already in the work.
    const bool start_same = memo.same(c->start());
    const bool end_same = memo.same(c->end());
    COEDGE* next = c->next();
    COEDGE* previous = c->previous();
    if (end_same) {
        list.add(c->edge());
        add_if(work, next);
    } else {
        if (start_same) {
            list.add(c->edge());
        }
        if (next != nullptr && memo.same(next->end())) {
            work.add(next);
        }
    }
    // In a two-coedge loop next and previous are the same coedge; unless this one starts at the
    // vertex, it is left to the tests above.
    if (start_same || (previous != nullptr && previous != next && memo.same(previous->start()))) {
        add_if(work, previous);
    }
}

// Below 2220200 a neighbour is taken when either of its ends is the vertex,
// and the coedge's edge when either of its ends is. The form below 2140000
// took neighbours without asking whether they exist; a missing one (the end
// of an open wire) is skipped here in every form.
void visit_older(vertex_memo& memo, COEDGE* c, ENTITY_LIST& work, ENTITY_LIST& list) {
    if (either_end_same(memo, c)) {
        list.add(c->edge());
    }
    if (either_end_same(memo, c->next())) {
        work.add(c->next());
    }
    if (either_end_same(memo, c->previous())) {
        work.add(c->previous());
    }
}

// The faces of the coedge and of its partner.
void add_faces_of_coedge(COEDGE* c, ENTITY_LIST& faces) {
    for (COEDGE* each : {c, c->partner_or_null()}) {
        if (each == nullptr) {
            continue;
        }
        if (LOOP* loop = each->loop(); loop != nullptr && loop->face() != nullptr) {
            faces.add(loop->face());
        }
    }
}

bool is_spline_face(const FACE* face) {
    return entity_has_type(face->geometry(), SPLINE_TYPE);
}

}  // namespace

void set_vertex_equivalence(vertex_equivalence_fn test) {
    // Null puts the default back, so the walks have no null pointer to call through.
    equivalence_test = test != nullptr ? test : only_itself;
}

vertex_equivalence_fn get_vertex_equivalence() {
    return equivalence_test;
}

void set_walk_partner(coedge_partner_fn partner) {
    walk_partner = partner != nullptr ? partner : kernel_partner;
}

void zm_get_edges_around_vertex(VERTEX* vertex, ENTITY_LIST& list) {
    if (vertex == nullptr) {
        return;
    }
    vertex_memo memo(vertex);
    ENTITY_LIST work;
    seed_with_coedges_of_edges(vertex, work);
    // Read once, so that a whole walk follows one form.
    const bool older = version_below(bv::v2220200);
    for (int i = 0; i < work.count(); ++i) {
        auto* c = static_cast<COEDGE*>(work[i]);
        // The partner is added without testing its ends; they are tested when its turn comes,
        // before its edge is listed.
        add_if(work, walk_partner(c));
        if (older) {
            visit_older(memo, c, work, list);
        } else {
            visit_current(memo, c, work, list);
        }
    }
}

void zm_get_edges_at_edge_ends(EDGE* edge, ENTITY_LIST& list) {
    if (edge == nullptr) {
        return;
    }
    zm_get_edges_around_vertex(edge->start(), list);
    zm_get_edges_around_vertex(edge->end(), list);
}

void zm_get_edges_around_vertices(ENTITY* entity, ENTITY_LIST& list) {
    ENTITY_LIST vertices;
    get_vertices(entity, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        zm_get_edges_around_vertex(static_cast<VERTEX*>(vertices[i]), list);
    }
}

void zm_get_coedges_around_vertex(VERTEX* vertex, ENTITY_LIST& list) {
    list.clear();
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(vertex, edges);
    for (int i = 0; i < edges.count(); ++i) {
        // Only the first coedge and its kernel partner are taken, so an edge with three coedges
        // gives two.
        COEDGE* c = static_cast<EDGE*>(edges[i])->coedge();
        if (c == nullptr) {
            continue;
        }
        list.add(c);
        add_if(list, c->partner_or_null());
    }
}

void zm_get_faces_around_vertex(VERTEX* vertex, ENTITY_LIST& list) {
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(vertex, edges);
    for (int i = 0; i < edges.count(); ++i) {
        if (COEDGE* c = static_cast<EDGE*>(edges[i])->coedge()) {
            add_faces_of_coedge(c, list);
        }
    }
}

// The faces' own surfaces: the geometry accessors of a body being healed
// are not part of the frame yet.
void zm_get_non_spline_faces_around_vertex(VERTEX* vertex, ENTITY_LIST& list) {
    // The faces are filtered from a separate list, so those the caller already had in list are
    // neither tested nor removed.
    ENTITY_LIST faces;
    zm_get_faces_around_vertex(vertex, faces);
    for (int i = 0; i < faces.count(); ++i) {
        if (!is_spline_face(static_cast<FACE*>(faces[i]))) {
            list.add(faces[i]);
        }
    }
}

void zm_get_non_spline_surfaces_around_vertex(VERTEX* vertex, ENTITY_LIST& list) {
    ENTITY_LIST faces;
    zm_get_non_spline_faces_around_vertex(vertex, faces);
    for (int i = 0; i < faces.count(); ++i) {
        if (SURFACE* surface = static_cast<FACE*>(faces[i])->geometry()) {
            list.add(surface);
        }
    }
}

int zm_get_edges_between_vertices(VERTEX* v, VERTEX* w, ENTITY_LIST& list) {
    if (v != nullptr && w != nullptr) {
        vertex_memo same_v(v);
        vertex_memo same_w(w);
        // A neighbour is followed when it touches either vertex, so the walk can pass from the
        // surroundings of v into those of w although the seed comes from v alone.
        auto near_either = [&](const COEDGE* c) {
            return c != nullptr && (same_v.same(c->start()) || same_v.same(c->end()) ||
                                    same_w.same(c->start()) || same_w.same(c->end()));
        };
        ENTITY_LIST work;
        seed_with_coedges_of_edges(v, work);
        for (int i = 0; i < work.count(); ++i) {
            auto* c = static_cast<COEDGE*>(work[i]);
            add_if(work, c->partner_or_null());
            if (near_either(c->next())) {
                work.add(c->next());
            }
            if (near_either(c->previous())) {
                work.add(c->previous());
            }
            // Both directions count, as a coedge may run against the order of the arguments; with
            // v and w the same, an edge closed at v passes.
            const bool v_to_w = same_v.same(c->start()) && same_w.same(c->end());
            const bool w_to_v = same_w.same(c->start()) && same_v.same(c->end());
            if (v_to_w || w_to_v) {
                list.add(c->edge());
            }
        }
    }
    // The whole list is scanned, so an edge the caller had put in before also gives 1, even when v
    // or w is null.
    for (int i = 0; i < list.count(); ++i) {
        if (is_entity_type(list[i], 1, EDGE_TYPE)) {
            return 1;
        }
    }
    return 0;
}
