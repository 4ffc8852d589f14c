/*
 * Answers topology requests by one walk over the model, down or up. Downward, gather derives a
 * depth and a place from the wanted type, topology_walk descends from whatever kind of root it
 * gets, and the visitor keeps what passes the type test. Upward, gather_upward goes from a vertex
 * or an edge through coedges to loops and faces, resting on edges_around_vertex and
 * coedges_of_edge. A false from the visitor travels back through the nested walk methods and ends
 * the walk. The remaining queries climb owner links, compare vertices or clear cached boxes.
 */
#include "platform/kernel/topology_query.hpp"

#include "platform/base/function_ref.hpp"
#include "platform/base/tolerances.hpp"

namespace {

// Adds e unless present and says whether it was new. (The index add answers
// does not tell: the entity added last also answers count - 1.)
bool newly_added(ENTITY_LIST& list, ENTITY* e) {
    // The count tells old from new: a list of 3 that is given its last entity again stays at 3,
    // and only a real addition makes it 4.
    const int before = list.count();
    list.add(e);
    return list.count() != before;
}

// How far down a walk must go: a walk for faces or what holds them needs
// nothing below a face (nor the wires), one for edges or what leads to them
// nothing below an edge. Leaving out what lies deeper changes neither which
// entities of the kind are met nor their order, and spares entering every
// vertex, coedge and loop into the list of entities seen.
enum class walk_depth { everything, to_faces, to_edges };

// Where in the walk an entity is met: each kind of topology has one place,
// so a walk for one kind passes the others by without asking their types.
enum class walk_kind { body, lump, shell, subshell, face, loop, wire, coedge, edge, vertex, any };

// Whether each entity is visited once. A gathering walk, whose list keeps
// each entity once anyway, tracks only the coedges of wires, which the
// walk of an open wire's coedges needs to know where the ring began.
enum class walk_once { every_entity, wires_only };

// Walks the topology under a root in gathering order, each entity once.
class topology_walk {
  public:
    // The visitor must outlive the walk.
    explicit topology_walk(QOR::function_ref<bool(ENTITY*)> visit,
                           walk_depth depth = walk_depth::everything,
                           walk_kind wanted = walk_kind::any,
                           walk_once once = walk_once::every_entity)
        : visit_(visit), depth_(depth), wanted_(wanted), once_(once) {}

    // Enters at the method for the root's own kind, so a walk can begin at any level. A subshell
    // goes to subshell_faces, because subshells reports no faces.
    bool entity(ENTITY* e) {
        if (is_BODY(e)) {
            return body(static_cast<BODY*>(e));
        }
        if (is_LUMP(e)) {
            return lump(static_cast<LUMP*>(e));
        }
        if (is_SHELL(e)) {
            return shell(static_cast<SHELL*>(e));
        }
        if (is_SUBSHELL(e)) {
            return subshell_faces(static_cast<SUBSHELL*>(e));
        }
        if (is_FACE(e)) {
            return face(static_cast<FACE*>(e));
        }
        if (is_LOOP(e)) {
            return loop(static_cast<LOOP*>(e));
        }
        if (is_WIRE(e)) {
            return wire(static_cast<WIRE*>(e));
        }
        if (is_COEDGE(e)) {
            return coedge(static_cast<COEDGE*>(e));
        }
        if (is_EDGE(e)) {
            return edge(static_cast<EDGE*>(e));
        }
        // A root of no kind tested above, such as a vertex, has no place in the walk. The kind any
        // passes the filter in one whatever is wanted, and the visitor's type test decides.
        return one(e, walk_kind::any);
    }

  private:
    // Visits e unless seen or of a kind the walk does not want; false stops
    // the walk. What lies below e is walked either way.
    bool one(ENTITY* e, walk_kind kind) {
        // Null is nothing to visit, not a reason to stop, so edge can pass both ends unchecked.
        if (e == nullptr) {
            return true;
        }
        // Must come before the test of the kind: wire looks up coedges in seen_ even when only
        // edges are wanted, and a coedge filtered out first would not be recorded.
        if ((once_ == walk_once::every_entity || in_wire_) && !newly_added(seen_, e)) {
            return true;
        }
        if (wanted_ != walk_kind::any && kind != walk_kind::any && kind != wanted_) {
            return true;
        }
        return visit_(e);
    }

    bool body(BODY* b) {
        if (!one(b, walk_kind::body)) {
            return false;
        }
        for (LUMP* l = b->lump(); l != nullptr; l = l->next()) {
            if (!lump(l)) {
                return false;
            }
        }
        if (depth_ == walk_depth::to_faces) {
            return true;
        }
        for (WIRE* w = b->wire(); w != nullptr; w = w->next()) {
            if (!wire(w)) {
                return false;
            }
        }
        return true;
    }

    bool lump(LUMP* l) {
        if (!one(l, walk_kind::lump)) {
            return false;
        }
        for (SHELL* s = l->shell(); s != nullptr; s = s->next()) {
            if (!shell(s)) {
                return false;
            }
        }
        return true;
    }

    // Reports the tree of subshells alone, each before its children: with B under A, and C next to
    // A, the order is A, B, C.
    bool subshells(SUBSHELL* first) {
        for (SUBSHELL* s = first; s != nullptr; s = s->next()) {
            if (!one(s, walk_kind::subshell) || !subshells(s->child())) {
                return false;
            }
        }
        return true;
    }

    bool shell(SHELL* s) {
        if (!one(s, walk_kind::shell) || !subshells(s->subshell())) {
            return false;
        }
        // next_face runs on from the shell's own list into those of its subshells, which is why
        // subshells leaves the faces out.
        for (FACE* f = s->first_face(); f != nullptr; f = f->next_face()) {
            if (!face(f)) {
                return false;
            }
        }
        return true;
    }

    // A subshell as the root: its own faces, then those of its children.
    bool subshell_faces(SUBSHELL* s) {
        if (!one(s, walk_kind::subshell)) {
            return false;
        }
        // next stays within this subshell's own list, so the children's faces need the recursion
        // below.
        for (FACE* f = s->face(); f != nullptr; f = f->next()) {
            if (!face(f)) {
                return false;
            }
        }
        for (SUBSHELL* c = s->child(); c != nullptr; c = c->next()) {
            if (!subshell_faces(c)) {
                return false;
            }
        }
        return true;
    }

    bool face(FACE* f) {
        if (!one(f, walk_kind::face)) {
            return false;
        }
        if (depth_ == walk_depth::to_faces) {
            return true;
        }
        for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
            if (!loop(l)) {
                return false;
            }
        }
        return true;
    }

    // Takes a closed ring and an open chain alike: the first ends when next returns to start, the
    // second at null. The comparison follows the step because c is start itself at the outset.
    bool coedge_ring(COEDGE* start) {
        for (COEDGE* c = start; c != nullptr;) {
            if (!coedge(c)) {
                return false;
            }
            c = c->next();
            if (c == start) {
                break;
            }
        }
        return true;
    }

    bool loop(LOOP* l) { return one(l, walk_kind::loop) && coedge_ring(l->start()); }

    // Runs forward from the wire's coedge, then backward from it. In an open wire of coedges 1 to
    // 4 that points at 3, the order is 3, 4, 2, 1. In a closed wire the coedge before the first is
    // already in seen_, so the backward loop ends at once.
    bool wire(WIRE* w) {
        // Set before anything in the wire is met, so that a gathering walk also records the
        // coedges the backward loop looks up. Every return path restores the flag.
        const wire_scope inside(in_wire_);
        if (!one(w, walk_kind::wire) || !coedge_ring(w->coedge())) {
            return false;
        }
        // An open wire: the coedges before its first one.
        for (COEDGE* c = w->coedge() != nullptr ? w->coedge()->previous() : nullptr;
             c != nullptr && !seen_.contains(c); c = c->previous()) {
            if (!coedge(c)) {
                return false;
            }
        }
        return true;
    }

    bool coedge(COEDGE* c) {
        return one(c, walk_kind::coedge) && (c->edge() == nullptr || edge(c->edge()));
    }

    // A closed edge offers the same vertex twice; seen_ drops the second, or the output list does
    // in a gathering walk.
    bool edge(EDGE* e) {
        return one(e, walk_kind::edge) &&
               (depth_ == walk_depth::to_edges ||
                (one(e->start(), walk_kind::vertex) && one(e->end(), walk_kind::vertex)));
    }

    // Marks the walk as inside a wire while it lasts.
    class wire_scope {
      public:
        explicit wire_scope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
        ~wire_scope() { flag_ = saved_; }
        wire_scope(const wire_scope&) = delete;
        wire_scope& operator=(const wire_scope&) = delete;

      private:
        bool& flag_;
        bool saved_;
    };

    QOR::function_ref<bool(ENTITY*)> visit_;
    walk_depth depth_;
    walk_kind wanted_;
    walk_once once_;
    bool in_wire_ = false;
    // Lasts as long as the walk object, so a second call of entity on it would pass over what the
    // first one recorded.
    ENTITY_LIST seen_;
};

// WIRE_TYPE belongs with the edges, since to_faces leaves out a body's wires and would find none.
// Types not named here get the full depth, which costs time but misses nothing.
walk_depth depth_for(int type) {
    if (type == LUMP_TYPE || type == SHELL_TYPE || type == SUBSHELL_TYPE || type == FACE_TYPE) {
        return walk_depth::to_faces;
    }
    if (type == EDGE_TYPE || type == TEDGE_TYPE || type == COEDGE_TYPE || type == TCOEDGE_TYPE ||
        type == LOOP_TYPE || type == WIRE_TYPE) {
        return walk_depth::to_edges;
    }
    return walk_depth::everything;
}

// Plain and tolerant types share a place, and the visitor's type test tells them apart. A type
// missing from the table gives any, which filters nothing.
walk_kind kind_for(int type) {
    struct type_kind {
        int type;
        walk_kind kind;
    };
    static constexpr type_kind kinds[] = {
        {LUMP_TYPE, walk_kind::lump},         {SHELL_TYPE, walk_kind::shell},
        {SUBSHELL_TYPE, walk_kind::subshell}, {FACE_TYPE, walk_kind::face},
        {LOOP_TYPE, walk_kind::loop},         {WIRE_TYPE, walk_kind::wire},
        {COEDGE_TYPE, walk_kind::coedge},     {TCOEDGE_TYPE, walk_kind::coedge},
        {EDGE_TYPE, walk_kind::edge},         {TEDGE_TYPE, walk_kind::edge},
        {VERTEX_TYPE, walk_kind::vertex},     {TVERTEX_TYPE, walk_kind::vertex},
    };
    for (const type_kind& k : kinds) {
        if (k.type == type) {
            return k.kind;
        }
    }
    return walk_kind::any;
}

void gather(ENTITY* e, ENTITY_LIST& out, int type) {
    if (e == nullptr) {
        return;
    }
    auto visit = [&](ENTITY* x) {
        if (entity_has_type(x, type)) {
            out.add(x);
        }
        return true;
    };
    // Tracking inside wires is enough because out drops repeats: an edge shared by two faces
    // reaches the visitor twice and is kept once.
    topology_walk(visit, depth_for(type), kind_for(type), walk_once::wires_only).entity(e);
}

// Coedges, loops or faces above a vertex or an edge.
bool gather_upward(ENTITY* e, ENTITY_LIST& out, int type) {
    ENTITY_LIST edges;
    if (is_VERTEX(e)) {
        edges_around_vertex(static_cast<VERTEX*>(e), edges);
    } else if (is_EDGE(e)) {
        edges.add(e);
    } else {
        // Tells the caller to gather downward instead; out is untouched.
        return false;
    }
    for (int i = 0; i < edges.count(); ++i) {
        ENTITY_LIST coedges;
        coedges_of_edge(static_cast<EDGE*>(edges[i]), coedges);
        for (int j = 0; j < coedges.count(); ++j) {
            auto* c = static_cast<COEDGE*>(coedges[j]);
            // An edge between two faces has a coedge in each, so it yields both loops or both
            // faces. Any type other than coedge or loop is taken as a request for faces.
            LOOP* l = c->loop();
            ENTITY* found = type == COEDGE_TYPE ? c
                            : type == LOOP_TYPE ? static_cast<ENTITY*>(l)
                                                : (l != nullptr ? l->face() : nullptr);
            out.add(found);
        }
    }
    return true;
}

}  // namespace

void get_lumps(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, LUMP_TYPE);
}
void get_shells(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, SHELL_TYPE);
}
void get_subshells(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, SUBSHELL_TYPE);
}
void get_faces(ENTITY* e, ENTITY_LIST& out) {
    if (!gather_upward(e, out, FACE_TYPE)) {
        gather(e, out, FACE_TYPE);
    }
}
void get_loops(ENTITY* e, ENTITY_LIST& out) {
    if (!gather_upward(e, out, LOOP_TYPE)) {
        gather(e, out, LOOP_TYPE);
    }
}
void get_coedges(ENTITY* e, ENTITY_LIST& out) {
    if (!gather_upward(e, out, COEDGE_TYPE)) {
        gather(e, out, COEDGE_TYPE);
    }
}
void get_edges(ENTITY* e, ENTITY_LIST& out) {
    if (is_VERTEX(e)) {
        edges_around_vertex(static_cast<VERTEX*>(e), out);
        return;
    }
    // An edge as the root takes this path and comes back as its own only result.
    gather(e, out, EDGE_TYPE);
}
// Needs no upward case: from an edge the walk gives its ends, from a vertex the vertex itself.
void get_vertices(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, VERTEX_TYPE);
}
void get_wires(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, WIRE_TYPE);
}
// Unlike get_edges this has no upward case, so from a vertex it adds nothing.
void get_tedges(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, TEDGE_TYPE);
}
void get_tcoedges(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, TCOEDGE_TYPE);
}
void get_tvertices(ENTITY* e, ENTITY_LIST& out) {
    gather(e, out, TVERTEX_TYPE);
}

void get_all_topology(ENTITY* e, ENTITY_LIST& out) {
    for_each_topology(e, [&](ENTITY* x) {
        out.add(x);
        return true;
    });
}

void for_each_topology(ENTITY* e, QOR::function_ref<bool(ENTITY*)> visit) {
    if (e != nullptr) {
        topology_walk(visit).entity(e);
    }
}

void traverse_entity(ENTITY* e, int type, traverse_callback callback) {
    if (e == nullptr || callback == nullptr) {
        return;
    }
    // An entity of another type answers true without a call, so only the callback can end the
    // walk, with any value but 1: both 0 and 2 stop it.
    auto visit = [&](ENTITY* x) { return !entity_has_type(x, type) || callback(x) == 1; };
    // Every entity is tracked here because no output list drops repeats, and an edge shared by two
    // faces must reach the callback once.
    topology_walk(visit, walk_depth::everything, kind_for(type)).entity(e);
}

// The ring ends at null, at the first coedge or at one already in out, so a list that holds part
// of this ring cuts it short; the callers here pass an empty one. A lone coedge gives just itself,
// whether its partner is null or itself.
void coedges_of_edge(EDGE* e, ENTITY_LIST& out) {
    if (e == nullptr || e->coedge() == nullptr) {
        return;
    }
    COEDGE* first = e->coedge();
    out.add(first);
    for (COEDGE* c = first->partner_or_null(); c != nullptr && c != first;
         c = c->partner_or_null()) {
        if (!newly_added(out, c)) {
            break;  // a ring that does not come back to the first coedge
        }
    }
}

void edges_around_vertex(VERTEX* v, ENTITY_LIST& out) {
    if (v == nullptr) {
        return;
    }
    // Kept apart from out, since the loop below expands each entry and must not start from edges
    // the caller gathered elsewhere.
    ENTITY_LIST found;
    for (int i = 0; v->edge(i) != nullptr; ++i) {
        found.add(v->edge(i));
    }
    // Each coedge at v leads to its loop neighbour at v.
    for (int i = 0; i < found.count(); ++i) {
        // found grows while it is read, so the search spreads until nothing new turns up. At a
        // corner of three faces with only edge a linked, i = 0 adds the neighbours b and c from
        // a's two coedges, and i = 1 and 2 add nothing.
        ENTITY_LIST coedges;
        coedges_of_edge(static_cast<EDGE*>(found[i]), coedges);
        for (int j = 0; j < coedges.count(); ++j) {
            auto* c = static_cast<COEDGE*>(coedges[j]);
            if (c->start() == v && c->previous() != nullptr) {
                found.add(c->previous()->edge());
            }
            // Not an alternative to the test above: a closed edge both starts and ends at v, and
            // then both neighbours count.
            if (c->end() == v && c->next() != nullptr) {
                found.add(c->next()->edge());
            }
        }
    }
    out.add(found);
}

ENTITY* get_owner(ENTITY* e) {
    ENTITY* top = e;
    // An owner chain is short; the bound only guards against a damaged one.
    for (int steps = 0; top != nullptr && steps < 64; ++steps) {
        ENTITY* up = top->owner();
        // An entity that is its own owner ends the climb just as one without an owner does.
        if (up == nullptr || up == top) {
            break;
        }
        top = up;
    }
    return top;
}

SHELL* get_owner_shell(FACE* face) {
    if (face == nullptr) {
        return nullptr;
    }
    if (face->shell() != nullptr) {
        return face->shell();
    }
    // Climbs through nested subshells one parent at a time. The climb can end at something other
    // than a shell, hence the check before the last cast.
    ENTITY* up = face->subshell();
    while (is_SUBSHELL(up)) {
        up = static_cast<SUBSHELL*>(up)->parent();
    }
    return is_SHELL(up) ? static_cast<SHELL*>(up) : nullptr;
}

bool same_vertex(const VERTEX* v1, const VERTEX* v2) {
    if (v1 == nullptr || v2 == nullptr) {
        return false;
    }
    if (v1 == v2) {
        return true;
    }
    // Squares are compared to spare the root. With a resabs of 1e-6, offsets of 3e-7 and 4e-7
    // along two axes give 2.5e-13 against 1e-12, so the vertices coincide; 2e-6 along one axis
    // gives 4e-12 and they do not.
    const QOR::position a = v1->position();
    const QOR::position b = v2->position();
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = a.coordinate(i) - b.coordinate(i);
        d2 += d * d;
    }
    const double tol = QOR::get_resabs();
    return d2 < tol * tol;
}

bool same_edge_group(VERTEX* v, const half_edge& a, const half_edge& b) {
    if (v == nullptr || a.empty() || b.empty()) {
        return false;
    }
    // Only the edges count, so the two halves of one closed edge are in the same group.
    if (a.edge == b.edge) {
        return true;
    }
    // Spreads from a's edge alone, where edges_around_vertex starts from all the edges linked to
    // v. If two cones touch only at their tips, the edges of one are not reached from the other
    // and the answer is false.
    ENTITY_LIST group;
    group.add(a.edge);
    for (int i = 0; i < group.count(); ++i) {
        ENTITY_LIST coedges;
        coedges_of_edge(static_cast<EDGE*>(group[i]), coedges);
        for (int j = 0; j < coedges.count(); ++j) {
            auto* c = static_cast<COEDGE*>(coedges[j]);
            if (c->start() == v && c->previous() != nullptr) {
                group.add(c->previous()->edge());
            }
            if (c->end() == v && c->next() != nullptr) {
                group.add(c->next()->edge());
            }
        }
    }
    return group.contains(b.edge);
}

// From a vertex or an edge this counts the faces around it, since get_faces gathers upward there.
int face_count(ENTITY* e) {
    ENTITY_LIST faces;
    get_faces(e, faces);
    return faces.iteration_count();
}

namespace {

// Kinds not tested here, such as coedges and vertices, are passed over, so callers can hand in
// whatever a walk or an owner chain gives them.
void clear_bound(ENTITY* e) {
    if (is_BODY(e)) {
        static_cast<BODY*>(e)->set_bound(nullptr);
    } else if (is_LUMP(e)) {
        static_cast<LUMP*>(e)->set_bound(nullptr);
    } else if (is_SHELL(e)) {
        static_cast<SHELL*>(e)->set_bound(nullptr);
    } else if (is_SUBSHELL(e)) {
        static_cast<SUBSHELL*>(e)->set_bound(nullptr);
    } else if (is_FACE(e)) {
        static_cast<FACE*>(e)->set_bound(nullptr);
    } else if (is_LOOP(e)) {
        static_cast<LOOP*>(e)->set_bound(nullptr);
    } else if (is_EDGE(e)) {
        static_cast<EDGE*>(e)->set_bound(nullptr);
    }
}

}  // namespace

void reset_boxes(VERTEX* v) {
    ENTITY_LIST edges;
    edges_around_vertex(v, edges);
    for (int i = 0; i < edges.count(); ++i) {
        // The edge needs its own call because the climb below starts at its loops. Loops that
        // share owners clear the same boxes again, with the same result.
        clear_bound(edges[i]);
        ENTITY_LIST loops;
        get_loops(edges[i], loops);
        for (int j = 0; j < loops.count(); ++j) {
            for (ENTITY* up = loops[j]; up != nullptr; up = up->owner()) {
                clear_bound(up);
            }
        }
    }
}

// Works downward only: the boxes of whatever owns e stay as they were.
void reset_boxes_downward(ENTITY* e) {
    ENTITY_LIST all;
    get_all_topology(e, all);
    for (int i = 0; i < all.count(); ++i) {
        clear_bound(all[i]);
    }
}
