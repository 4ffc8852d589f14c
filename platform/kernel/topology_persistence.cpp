// The fields of the kernel's classes, as save, restore, copy and fix-up see
// them. Cached boxes are not listed: they are computed again on demand. The
// geometry entities' fields are in geometry_persistence.cpp.

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/persistence.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"

// Tests `from` itself first, then walks on until an attribute is in `kept`; null when none is.
// With a, b, c in a chain and b left out, the search from b gives c forward and a backward, which
// closes the gap.
ATTRIB* persistence::first_kept_attribute(ATTRIB* from, bool forward, const ENTITY_LIST& kept) {
    ATTRIB* a = from;
    while (a != nullptr && kept.lookup(a) < 0) {
        a = forward ? a->next() : a->previous();
    }
    return a;
}

// -------- ENTITY: the root, without a name of its own --------

template <class V>
void ENTITY::own_fields(V& v) {
    // This one function serves every pass: the visitor decides whether a field is written, read,
    // collected or fixed. Fields are matched by their order alone, so a field added, dropped or
    // moved here changes all passes together.
    v.attrib_link(attrib_, true);
    v.value(use_count_);
}

void ENTITY::save_common(entity_writer& out) const {
    persistence::writer w(out, out.saved());
    // own_fields cannot be const because restore fills the fields through it; the cast lets saving
    // share it.
    const_cast<ENTITY*>(this)->own_fields(w);
}

void ENTITY::restore_common(entity_reader& in) {
    persistence::reader r(in);
    own_fields(r);
}

// Adds the whole attribute chain, so that attributes are copied along with the entity that carries
// them.
void ENTITY::copy_scan(ENTITY_LIST& list, SCAN_TYPE) const {
    for (ATTRIB* a = attrib_; a != nullptr; a = a->next()) {
        list.add(a);
    }
}

// The root makes no copy of its own and answers null whatever it is given.
ENTITY* ENTITY::copy_data(ENTITY_LIST&, pointer_map*, int, SCAN_TYPE) const {
    return nullptr;
}

// Copies in two runs over the same fields: the first turns those of `from` into tokens, the second
// reads the tokens into this entity. Links are settled later by fix_common.
void ENTITY::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map*, int, SCAN_TYPE) {
    persistence::collector c(list);
    const_cast<ENTITY*>(from)->own_fields(c);
    persistence::replayer r(c.tokens);
    own_fields(r);
}

// Links run in rings, such as a coedge's next and previous, so no order of creation has every
// target ready. Hence pointers are settled in a pass of their own.
void ENTITY::fix_common(ENTITY* array[], int count, SCAN_TYPE) {
    persistence::fixer f(array, count);
    own_fields(f);
}

// -------- attributes --------

template <class V>
void ATTRIB::own_fields(V& v) {
    v.link(owner_);
    // The flag gives the search direction past attributes that are not kept: forward for next,
    // backward for previous.
    v.attrib_link(next_, true);
    v.attrib_link(previous_, false);
}
ENTITY_DEFINE_PERSISTENCE(ATTRIB, ENTITY, 1)

// -------- topology --------

template <class V>
void BODY::own_fields(V& v) {
    // Only the heads of the two chains; further lumps and wires hang on their own next_ links.
    v.link(lump_, 1, LUMP_TYPE);
    v.link(wire_, 1, WIRE_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(BODY, ENTITY, 1)

template <class V>
void LUMP::own_fields(V& v) {
    v.link(next_, 1, LUMP_TYPE);
    v.link(body_, 1, BODY_TYPE);
    v.link(shell_, 1, SHELL_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(LUMP, ENTITY, 1)

template <class V>
void SHELL::own_fields(V& v) {
    v.link(next_, 1, SHELL_TYPE);
    v.link(lump_, 1, LUMP_TYPE);
    v.link(face_, 1, FACE_TYPE);
    v.link(subshell_, 1, SUBSHELL_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(SHELL, ENTITY, 1)

template <class V>
void SUBSHELL::own_fields(V& v) {
    v.link(parent_);
    v.link(next_, 1, SUBSHELL_TYPE);
    v.link(child_, 1, SUBSHELL_TYPE);
    v.link(face_, 1, FACE_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(SUBSHELL, ENTITY, 1)

template <class V>
void FACE::own_fields(V& v) {
    v.link(next_, 1, FACE_TYPE);
    v.link(shell_, 1, SHELL_TYPE);
    v.link(subshell_, 1, SUBSHELL_TYPE);
    v.link(loop_, 1, LOOP_TYPE);
    v.link(geometry_, 1, SURFACE_TYPE);
    v.value(sense_);
    v.value(sides_);
    v.value(cont_);
}
ENTITY_DEFINE_PERSISTENCE(FACE, ENTITY, 1)

template <class V>
void LOOP::own_fields(V& v) {
    v.link(next_, 1, LOOP_TYPE);
    v.link(face_, 1, FACE_TYPE);
    v.link(start_, 1, COEDGE_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(LOOP, ENTITY, 1)

template <class V>
void WIRE::own_fields(V& v) {
    v.link(next_, 1, WIRE_TYPE);
    v.link(body_, 1, BODY_TYPE);
    v.link(coedge_, 1, COEDGE_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(WIRE, ENTITY, 1)

template <class V>
void COEDGE::own_fields(V& v) {
    v.link(next_, 1, COEDGE_TYPE);
    v.link(previous_, 1, COEDGE_TYPE);
    v.link(partner_, 1, COEDGE_TYPE);
    v.link(edge_, 1, EDGE_TYPE);
    // Linked without a class, unlike its neighbours: coedges hang on both loops and wires.
    v.link(owner_);
    v.link(geometry_, 1, PCURVE_TYPE);
    v.value(sense_);
}
ENTITY_DEFINE_PERSISTENCE(COEDGE, ENTITY, 1)

template <class V>
void EDGE::own_fields(V& v) {
    v.link(start_, 1, VERTEX_TYPE);
    v.link(end_, 1, VERTEX_TYPE);
    v.link(coedge_, 1, COEDGE_TYPE);
    v.link(geometry_, 1, CURVE_TYPE);
    v.value(sense_);
    v.value(convexity_);
    // Both range fields are visited even when there is no range, so an edge has the same number of
    // fields in every case.
    v.value(has_range_);
    v.value(range_);
    // No count goes with these values, so their number must be the same when saving and restoring.
    for (double& g : glue_) {
        v.value(g);
    }
}
ENTITY_DEFINE_PERSISTENCE(EDGE, ENTITY, 1)

template <class V>
void VERTEX::own_fields(V& v) {
    v.link(geometry_, 1, APOINT_TYPE);
    // When saving, n is the present size and the resize changes nothing. When restoring, v.size
    // replaces n, say 0 by 3, and the resize makes room for the loop to fill, so it must come
    // first.
    std::size_t n = links_.size();
    v.size(n);
    links_.resize(n);
    for (half_edge& h : links_) {
        v.link(h.edge, 1, EDGE_TYPE);
        v.value(h.at_end);
    }
}
ENTITY_DEFINE_PERSISTENCE(VERTEX, ENTITY, 1)

template <class V>
void TEDGE::own_fields(V& v) {
    // Only what TEDGE adds; the fields of EDGE come through the base class named in the macro
    // below.
    v.value(tolerance_);
    v.value(update_);
}
ENTITY_DEFINE_PERSISTENCE(TEDGE, EDGE, 2)

template <class V>
void TCOEDGE::own_fields(V& v) {
    // Separate from the inherited geometry_, which is a PCURVE.
    v.link(curve_3d_, 1, CURVE_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(TCOEDGE, COEDGE, 2)

template <class V>
void TVERTEX::own_fields(V& v) {
    v.value(tolerance_);
    v.value(update_);
}
ENTITY_DEFINE_PERSISTENCE(TVERTEX, VERTEX, 2)

// -------- the restore registrations of the kernel's classes --------

restore_subclasses ATTRIB_subclasses;
// Defined before the table that refers to them, so that within this file they are constructed
// first.
restore_subclasses BODY_subclasses, LUMP_subclasses, SHELL_subclasses, SUBSHELL_subclasses,
    FACE_subclasses, LOOP_subclasses, WIRE_subclasses, COEDGE_subclasses, EDGE_subclasses,
    VERTEX_subclasses, TEDGE_subclasses, TCOEDGE_subclasses, TVERTEX_subclasses, SURFACE_subclasses,
    CURVE_subclasses, PCURVE_subclasses, APOINT_subclasses;

namespace {

// Each row starts with the parent's list and ends with the class's own, so "tedge" is found below
// "edge" and not at the root. The names need not follow the class: APOINT is "point".
const restore_def kernel_registrations[] = {
    {ENTITY_subclasses, "attrib", nullptr, restore_default<ATTRIB>, ATTRIB_subclasses},
    {ENTITY_subclasses, "body", nullptr, restore_default<BODY>, BODY_subclasses},
    {ENTITY_subclasses, "lump", nullptr, restore_default<LUMP>, LUMP_subclasses},
    {ENTITY_subclasses, "shell", nullptr, restore_default<SHELL>, SHELL_subclasses},
    {ENTITY_subclasses, "subshell", nullptr, restore_default<SUBSHELL>, SUBSHELL_subclasses},
    {ENTITY_subclasses, "face", nullptr, restore_default<FACE>, FACE_subclasses},
    {ENTITY_subclasses, "loop", nullptr, restore_default<LOOP>, LOOP_subclasses},
    {ENTITY_subclasses, "wire", nullptr, restore_default<WIRE>, WIRE_subclasses},
    {ENTITY_subclasses, "coedge", nullptr, restore_default<COEDGE>, COEDGE_subclasses},
    {ENTITY_subclasses, "edge", nullptr, restore_default<EDGE>, EDGE_subclasses},
    {ENTITY_subclasses, "vertex", nullptr, restore_default<VERTEX>, VERTEX_subclasses},
    {EDGE_subclasses, "tedge", nullptr, restore_default<TEDGE>, TEDGE_subclasses},
    {COEDGE_subclasses, "tcoedge", nullptr, restore_default<TCOEDGE>, TCOEDGE_subclasses},
    {VERTEX_subclasses, "tvertex", nullptr, restore_default<TVERTEX>, TVERTEX_subclasses},
    {ENTITY_subclasses, "surface", nullptr, restore_default<SURFACE>, SURFACE_subclasses},
    {ENTITY_subclasses, "curve", nullptr, restore_default<CURVE>, CURVE_subclasses},
    {ENTITY_subclasses, "pcurve", nullptr, restore_default<PCURVE>, PCURVE_subclasses},
    {ENTITY_subclasses, "point", nullptr, restore_default<APOINT>, APOINT_subclasses},
};

}  // namespace
