/*
 * Keeps one link of the tangency graph in step with the two nodes it joins. Construction fills the
 * arc's own end list and then enters the arc at its nodes, which read that list back to find their
 * neighbour. A later change of direction works on the in and out lists of both nodes, old entries
 * out before new ones in, so the stored direction must still describe those lists when the change
 * begins. Copies start detached, with neither ends nor users.
 */
#include "heal/veviruza/solver/graph_arc.hpp"

#include <new>

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"

int ZM_GArc_TYPE = 0;
restore_subclasses ZM_GArc_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/graph_arc";
constexpr const char* save_name = "ZM_GArc";
}  // namespace

ATTRIB_ZM_DEFINE(ZM_GArc, ATTRIB_ZM, ZM_GArc_LEVEL, save_name, source_file, ATTRIB_ZM_subclasses)

ZM_GArc::ZM_GArc() : ATTRIB_ZM(nullptr) {}

ZM_GArc::ZM_GArc(ZM_GNode* first, ZM_GNode* second, ZM_GArcDir direction, ZM_GArcType type)
    : ATTRIB_ZM(nullptr), direction_(direction), type_(type) {
    // The ends must be listed before add_arc runs, because add_arc asks the arc for its first and
    // second vertex to work out the neighbour.
    EE_LIST* ends = zm_graph_list_for_change(this, vertices_);
    ends->add(first);
    ends->add(second);
    first->add_arc(this);
    // An arc from a node to itself is entered in that node once.
    if (second != first) {
        second->add_arc(this);
    }
}

// The direction argument is dropped on purpose of the contract in the header: nodes get in and out
// entries only through a later set_direction or force_direction.
ZM_GArc* ZM_GArc::create(ZM_GNode* first, ZM_GNode* second, ZM_GArcDir, ZM_GArcType type) {
    return new (source_file, __LINE__) ZM_GArc(first, second, ZM_GARC_UNDIRECTED, type);
}

ZM_GNode* ZM_GArc::first_vertex() const {
    return static_cast<ZM_GNode*>(vertices().first());
}

ZM_GNode* ZM_GArc::second_vertex() const {
    const ENTITY_LIST& ends = vertices();
    ZM_GNode* first = first_vertex();
    for (int i = 0; i < ends.count(); ++i) {
        // Null slots are skipped, so the position in the list does not matter. With no other end
        // found the answer is the first vertex, which is how a self-loop reports both of its ends.
        if (ends[i] != nullptr && ends[i] != first) {
            return static_cast<ZM_GNode*>(ends[i]);
        }
    }
    return first;
}

ZM_GArcDir& ZM_GArc::get_direction_for_change() {
    // The backup comes before the reference is handed out, since a write through it cannot be
    // intercepted. Such a write changes the stored value only and leaves the nodes' lists alone.
    backup();
    return direction_;
}

void ZM_GArc::set_type(ZM_GArcType type) {
    backup();
    type_ = type;
}

void ZM_GArc::remove_orientation() {
    ZM_GNode* first = first_vertex();
    ZM_GNode* second = second_vertex();
    // Reads the old direction, so it has to run before store_and_orient overwrites it. A null
    // first vertex means the ends are already gone, for instance after cleanup.
    if (direction_ == ZM_GARC_UNDIRECTED || first == nullptr) {
        return;
    }
    first->remove_orientation_entries(second);
    second->remove_orientation_entries(first);
}

void ZM_GArc::orient(ZM_GNode* from, ZM_GNode* to) {
    from->add_out_node(to);
    to->add_in_node(from);
}

void ZM_GArc::store_and_orient(ZM_GArcDir direction) {
    direction_ = direction;
    ZM_GNode* first = first_vertex();
    if (direction == ZM_GARC_UNDIRECTED || first == nullptr) {
        return;
    }
    if (direction == ZM_GARC_FORWARD) {
        orient(first, second_vertex());
    } else {
        orient(second_vertex(), first);
    }
}

// The previous entries always go first: setting the same direction again
// then leaves exactly one entry in each list.
void ZM_GArc::set_direction(ZM_GArcDir direction) {
    backup();
    remove_orientation();
    store_and_orient(direction);
}

void ZM_GArc::force_direction(ZM_GArcDir direction) {
    // The qualified call bypasses any override of set_direction in a derived class, so this path
    // applies the plain behaviour.
    ZM_GArc::set_direction(direction);
}

void ZM_GArc::remove_arc() {
    backup();
    // Only the arc lists of the ends change here. The arc keeps its own ends and direction, and
    // the nodes keep their in and out entries.
    const ENTITY_LIST ends = vertices();
    for (int i = 0; i < ends.count(); ++i) {
        if (auto* node = static_cast<ZM_GNode*>(ends[i])) {
            node->remove_arc(this);
        }
    }
}

void ZM_GArc::cleanup() {
    backup();
    zm_graph_list_lose(vertices_);
}

void ZM_GArc::lose() {
    // A second call does nothing, so the list is not lost twice.
    if (is_lost()) {
        return;
    }
    backup();
    zm_graph_list_lose(vertices_);
    ATTRIB_ZM::lose();
}

// Only the names are saved: the graph is built again by the solver.
void ZM_GArc::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_GArc_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ZM_GArc::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ZM_GArc_LEVEL);
    ATTRIB_ZM::restore_common(in);
}

void ZM_GArc::add_to_list(ENTITY_LIST&) const {}

// The ends stay behind: the graph is not copied with the model.
void ZM_GArc::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM::copy_scan(list, reason);
    if (reason != SCAN_SAVE) {
        add_to_list(list);
    }
}

void ZM_GArc::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags,
                          SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    copy_from(list, static_cast<const ZM_GArc*>(from));
}

// A copy keeps direction and type; it has no ends and no users.
void ZM_GArc::copy_from(ENTITY_LIST&, const ZM_GArc* from) {
    direction_ = from->direction_;
    type_ = from->type_;
    // Copying an arc onto itself must keep its ends and use count. For a real copy the list
    // pointer is only forgotten, not lost, because the list belongs to the source.
    if (from != this) {
        vertices_ = nullptr;
        set_use_count(0);
    }
}

void ZM_GArc::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    fix_from_array(count, array);
}

void ZM_GArc::fix_from_array(int, ENTITY**) {}
