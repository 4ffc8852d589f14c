/*
 * Implements the containers of the topology tree, from body down to loop and wire, and the walks
 * that run through them. The constructors take the head of a chain whose next links are already in
 * place and write the owner link into each member, while the plain setters change one side only.
 * Changes are backed up before they are made. Face iteration is shared: SHELL::first_face() finds
 * the entry point and FACE::next_face() moves from the shell's own list down through the nested
 * subshells, with the owner links telling it where it stands.
 */
#include "platform/kernel/topology.hpp"

#include "platform/kernel/internal/set_backed_up.hpp"
#include "platform/kernel/model_dump.hpp"

ENTITY_DEFINE(BODY, ENTITY, BODY_TYPE, 1, "body")
ENTITY_DEFINE(LUMP, ENTITY, LUMP_TYPE, 1, "lump")
ENTITY_DEFINE(SHELL, ENTITY, SHELL_TYPE, 1, "shell")
ENTITY_DEFINE(SUBSHELL, ENTITY, SUBSHELL_TYPE, 1, "subshell")
ENTITY_DEFINE(FACE, ENTITY, FACE_TYPE, 1, "face")
ENTITY_DEFINE(LOOP, ENTITY, LOOP_TYPE, 1, "loop")
ENTITY_DEFINE(WIRE, ENTITY, WIRE_TYPE, 1, "wire")

using kernel_internal::set_backed_up;

namespace {

// Clearing a box that is already empty returns without a backup, so repeated resets cost nothing.
// Any other call backs the entity up first, even when the new box equals the old one.
void set_bound_backed_up(ENTITY* self, cached_bound& bound, const QOR::box* b) {
    if (bound.get() == nullptr && b == nullptr) {
        return;
    }
    self->backup();
    bound.set(b);
}

// Calls f on every coedge of the ring through `start` along next links.
template <class F>
void for_each_in_ring(COEDGE* start, F f) {
    // Handles both closed rings and open chains: the walk stops at a null next link or on coming
    // back to `start`. A ring that returns to some other coedge than `start` would never end.
    for (COEDGE* c = start; c != nullptr;) {
        // The next link is read before f runs, so f may change the links of c without derailing
        // the walk.
        COEDGE* next = c->next();
        f(c);
        // Tested after the call, so that `start` itself is visited: for a ring a, b, c the calls
        // are f(a), f(b), f(c), and a coedge that is its own next is visited once.
        if (next == start) {
            break;
        }
        c = next;
    }
}

}  // namespace

// -------- BODY --------

BODY::BODY() = default;

// Only lumps are linked here; a wire is attached with set_wire(), and its own body link must then
// be set separately.
BODY::BODY(LUMP* lump) : lump_(lump) {
    for (LUMP* l = lump; l != nullptr; l = l->next()) {
        l->set_body(this);
    }
}

void BODY::set_lump(LUMP* lump) {
    set_backed_up(this, lump_, lump);
}
void BODY::set_wire(WIRE* wire) {
    set_backed_up(this, wire_, wire);
}
void BODY::set_bound(const QOR::box* b) {
    set_bound_backed_up(this, bound_, b);
}
void BODY::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("lump", lump_);
    out.field("wire", wire_);
}

// -------- LUMP --------

LUMP::LUMP(SHELL* shell, LUMP* next) : next_(next), shell_(shell) {
    // The lump's body link stays null until a BODY is built around it or set_body() is called.
    for (SHELL* s = shell; s != nullptr; s = s->next()) {
        s->set_lump(this);
    }
}

void LUMP::set_next(LUMP* next) {
    set_backed_up(this, next_, next);
}
void LUMP::set_body(BODY* body) {
    set_backed_up(this, body_, body);
}
void LUMP::set_shell(SHELL* shell) {
    set_backed_up(this, shell_, shell);
}
ENTITY* LUMP::owner() const {
    return body_;
}
void LUMP::set_bound(const QOR::box* b) {
    set_bound_backed_up(this, bound_, b);
}
void LUMP::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("next", next_);
    out.field("body", body_);
    out.field("shell", shell_);
}

// -------- SHELL --------

SHELL::SHELL(FACE* face, SUBSHELL* subshell, SHELL* next)
    : next_(next), face_(face), subshell_(subshell) {
    // Only faces in the shell's own list get a shell link. Faces under subshells are reached
    // through their subshell link, and next_face() relies on that difference.
    for (FACE* f = face; f != nullptr; f = f->next()) {
        f->set_shell(this);
    }
    for (SUBSHELL* s = subshell; s != nullptr; s = s->next()) {
        s->set_parent(this);
    }
}

void SHELL::set_next(SHELL* next) {
    set_backed_up(this, next_, next);
}
void SHELL::set_lump(LUMP* lump) {
    set_backed_up(this, lump_, lump);
}
void SHELL::set_face(FACE* face) {
    set_backed_up(this, face_, face);
}
void SHELL::set_subshell(SUBSHELL* subshell) {
    set_backed_up(this, subshell_, subshell);
}

FACE* SHELL::first_face() const {
    if (face_ != nullptr) {
        return face_;
    }
    // Each subshell is searched together with its children before its next sibling, so branches
    // without faces are passed over.
    for (SUBSHELL* s = subshell_; s != nullptr; s = s->next()) {
        if (FACE* f = s->first_face()) {
            return f;
        }
    }
    return nullptr;
}

// Counts by walking, at a cost that grows with the faces, and includes those under subshells: two
// own faces and a subshell with three give 5.
int SHELL::face_count() const {
    int n = 0;
    for (FACE* f = first_face(); f != nullptr; f = f->next_face()) {
        ++n;
    }
    return n;
}

ENTITY* SHELL::owner() const {
    return lump_;
}
void SHELL::set_bound(const QOR::box* b) {
    set_bound_backed_up(this, bound_, b);
}
void SHELL::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("next", next_);
    out.field("lump", lump_);
    out.field("face", face_);
    out.field("subshell", subshell_);
}

// -------- SUBSHELL --------

SUBSHELL::SUBSHELL(FACE* face, SUBSHELL* child, SUBSHELL* next)
    : next_(next), child_(child), face_(face) {
    for (FACE* f = face; f != nullptr; f = f->next()) {
        f->set_subshell(this);
    }
    // A child's parent is this subshell, while an outermost one has the shell as parent;
    // first_face_after() uses the type of the parent to know when to stop climbing.
    for (SUBSHELL* s = child; s != nullptr; s = s->next()) {
        s->set_parent(this);
    }
}

void SUBSHELL::set_parent(ENTITY* parent) {
    set_backed_up(this, parent_, parent);
}
void SUBSHELL::set_next(SUBSHELL* next) {
    set_backed_up(this, next_, next);
}
void SUBSHELL::set_child(SUBSHELL* child) {
    set_backed_up(this, child_, child);
}
void SUBSHELL::set_face(FACE* face) {
    set_backed_up(this, face_, face);
}

FACE* SUBSHELL::first_face() const {
    if (face_ != nullptr) {
        return face_;
    }
    for (SUBSHELL* s = child_; s != nullptr; s = s->next()) {
        if (FACE* f = s->first_face()) {
            return f;
        }
    }
    return nullptr;
}

void SUBSHELL::set_bound(const QOR::box* b) {
    set_bound_backed_up(this, bound_, b);
}
void SUBSHELL::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("parent", parent_);
    out.field("next", next_);
    out.field("child", child_);
    out.field("face", face_);
}

// -------- FACE --------

FACE::FACE(LOOP* loop, FACE* next, SURFACE* geometry, sense_type sense)
    : next_(next), loop_(loop), sense_(sense) {
    for (LOOP* l = loop; l != nullptr; l = l->next()) {
        l->set_face(this);
    }
    // geometry_ starts null from its member initializer, so this takes the face's first use of the
    // surface and has no old one to release.
    exchange_use(geometry_, geometry);
}

void FACE::set_next(FACE* next) {
    set_backed_up(this, next_, next);
}

namespace {

// The first face of the subshells after `s` in depth-first order, climbing
// to the parents when a level is exhausted.
// The first face after the faces of s's own list: under s's children first,
// then under its next siblings, then under the siblings of its parents.
FACE* first_face_after(const SUBSHELL* s) {
    for (SUBSHELL* c = s->child(); c != nullptr; c = c->next()) {
        if (FACE* f = c->first_face()) {
            return f;
        }
    }
    // Climbing looks only at later siblings, never again at the children of a parent, whose faces
    // were already visited. With subshells A and B in a shell and A1 inside A, the faces of A are
    // followed by those of A1; after A1 the climb reaches A and goes on to B.
    while (s != nullptr) {
        for (SUBSHELL* n = s->next(); n != nullptr; n = n->next()) {
            if (FACE* f = n->first_face()) {
                return f;
            }
        }
        s = is_SUBSHELL(s->parent()) ? static_cast<SUBSHELL*>(s->parent()) : nullptr;
    }
    return nullptr;
}

}  // namespace

FACE* FACE::next_face() const {
    if (next_ != nullptr) {
        return next_;
    }
    // A face in a subshell continues from there and does not use the shell branch below, which
    // would start again at the shell's first subshell.
    if (subshell_ != nullptr) {
        return first_face_after(subshell_);
    }
    // The last face of the shell's own list: go on under its subshells.
    if (shell_ != nullptr && shell_->face() != nullptr) {
        for (SUBSHELL* s = shell_->subshell(); s != nullptr; s = s->next()) {
            if (FACE* f = s->first_face()) {
                return f;
            }
        }
    }
    return nullptr;
}

void FACE::set_shell(SHELL* shell) {
    set_backed_up(this, shell_, shell);
}
void FACE::set_subshell(SUBSHELL* subshell) {
    set_backed_up(this, subshell_, subshell);
}
void FACE::set_loop(LOOP* loop) {
    set_backed_up(this, loop_, loop);
}

int FACE::loop_count() const {
    int n = 0;
    for (LOOP* l = loop_; l != nullptr; l = l->next()) {
        ++n;
    }
    return n;
}

// The backup precedes the exchange so that the saved state still has the old surface. Passing 0
// for `reset_boxes` keeps the cached box, so the caller answers for its validity; box_memo_ needs
// no reset, being checked against the current state before use.
void FACE::set_geometry(SURFACE* surface, int reset_boxes) {
    backup();
    exchange_use(geometry_, surface);
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
}

void FACE::set_sense(sense_type sense, int reset_boxes) {
    backup();
    sense_ = sense;
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
}

void FACE::set_sides(face_sides sides, int reset_boxes) {
    backup();
    sides_ = sides;
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
}

void FACE::set_cont(face_containment cont) {
    set_backed_up(this, cont_, cont);
}

ENTITY* FACE::owner() const {
    // The subshell wins when both links are set; with neither set the owner is null.
    return subshell_ != nullptr ? static_cast<ENTITY*>(subshell_) : shell_;
}

void FACE::set_bound(const QOR::box* b) {
    set_bound_backed_up(this, bound_, b);
}

void FACE::lose() {
    // A second call returns here, so the surface use is released only once.
    if (is_lost()) {
        return;
    }
    if (geometry_ != nullptr) {
        backup();
        exchange_use(geometry_, static_cast<SURFACE*>(nullptr));
    }
    ENTITY::lose();
}

void FACE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("next", next_);
    out.field("shell", shell_);
    out.field("subshell", subshell_);
    out.field("loop", loop_);
    out.field("geometry", geometry_);
    out.field("sense", sense_);
    out.field("sides", sides_);
    out.field("cont", cont_);
    // Unlike the other containers here, a face also writes its cached box, and only when one is
    // set.
    if (const QOR::box* b = bound_.get()) {
        out.field("bound", *b);
    }
}

// -------- LOOP --------

LOOP::LOOP(COEDGE* start, LOOP* next) : next_(next), start_(start) {
    for_each_in_ring(start, [this](COEDGE* c) { c->set_loop(this); });
}

void LOOP::set_next(LOOP* next) {
    set_backed_up(this, next_, next);
}
void LOOP::set_face(FACE* face) {
    set_backed_up(this, face_, face);
}
void LOOP::set_start(COEDGE* start) {
    set_backed_up(this, start_, start);
}

// Counts forward from start_, so in an open chain any coedges before start_ are left out.
int LOOP::coedge_count() const {
    int n = 0;
    for_each_in_ring(start_, [&n](COEDGE*) { ++n; });
    return n;
}

ENTITY* LOOP::owner() const {
    return face_;
}
void LOOP::set_bound(const QOR::box* b) {
    set_bound_backed_up(this, bound_, b);
}
void LOOP::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("next", next_);
    out.field("face", face_);
    out.field("start", start_);
}

// -------- WIRE --------

WIRE::WIRE(COEDGE* coedge, WIRE* next) : next_(next), coedge_(coedge) {
    // A wire's coedges are reached through their next and previous links.
    for_each_in_ring(coedge, [this](COEDGE* c) { c->set_wire(this); });
    // The forward pass misses coedges that lie before `coedge` in an open chain. For a chain a, b,
    // c, d entered at c, it links c and d, and this pass links b and a. In a closed ring the
    // previous coedge already has this wire as owner, so the loop ends at once.
    for (COEDGE* c = coedge != nullptr ? coedge->previous() : nullptr;
         c != nullptr && c->owner() != this; c = c->previous()) {
        c->set_wire(this);
    }
}

void WIRE::set_next(WIRE* next) {
    set_backed_up(this, next_, next);
}
void WIRE::set_body(BODY* body) {
    set_backed_up(this, body_, body);
}
void WIRE::set_coedge(COEDGE* coedge) {
    set_backed_up(this, coedge_, coedge);
}
ENTITY* WIRE::owner() const {
    return body_;
}
void WIRE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("next", next_);
    out.field("body", body_);
    out.field("coedge", coedge_);
}
