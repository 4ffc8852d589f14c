/*
 * Records which progenitors an entity came from, by hanging a mark with copies of the progenitors'
 * tags on it. The manager files marks in four lists by the kind of their owner.
 * get_annotated_entities walks from the marks back to their owners, while get_progenitors starts
 * at an entity and looks up its mark. annotate takes effect only while a heal manager is active,
 * or is wrapped by the active one during a conversion.
 */
#include "heal/veviruza/anno/heal_anno_manager.hpp"

#include "heal/veviruza/anno/heal_progenitor.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/anno/heal_anno_manager";
// Each kind has a bit of its own, so kinds can be combined: 5 asks for faces and edges.
constexpr unsigned face_bit = 1;
constexpr unsigned coedge_bit = 2;
constexpr unsigned edge_bit = 4;
constexpr unsigned vertex_bit = 8;

// The manager annotate works for: the active one when it is a heal manager,
// or, while a conversion runs, the heal manager the active one wraps.
AnnoManager* heal_manager_for_annotation() {
    AnnoManager* active = get_active_anno_manager();
    if (active == nullptr) {
        return nullptr;
    }
    if (active->identity(2) == heal_anno_manager_type()) {
        return active;
    }
    // Outside a conversion another kind of active manager means that no annotation is wanted here.
    if (!AnnoManagerConvertHandler::under_converting()) {
        return nullptr;
    }
    AnnoManager* wrapped = AnnoManagerConvertHandler::wrapped_manager();
    if (wrapped == nullptr || wrapped->identity(2) != heal_anno_manager_type()) {
        return nullptr;
    }
    return wrapped;
}

void add_owners(const ENTITY_LIST& marks, ENTITY_LIST& out) {
    for (int at = 0; ENTITY* mark = marks.next_from(at); ++at) {
        // A mark without an owner has no entity to report and is passed over.
        if (ENTITY* owner = mark->owner()) {
            out.add(owner);
        }
    }
}

void lose_all(const ENTITY_LIST& marks) {
    // Losing a mark takes it out of this very list; the walk skips the hole.
    for (int at = 0; ENTITY* mark = marks.next_from(at); ++at) {
        if (!mark->is_lost()) {
            mark->lose();
        }
    }
}

}  // namespace

int heal_anno_manager_type() {
    // The number is drawn at the first call and kept, so every later comparison of types sees the
    // same value.
    static const int type = next_annotation_type();
    return type;
}

HealAnnoManager::~HealAnnoManager() = default;

int HealAnnoManager::annotate(ENTITY_LIST& progenitors, ENTITY* entity) {
    AnnoManager* manager = heal_manager_for_annotation();
    if (manager == nullptr || entity == nullptr) {
        return 0;
    }
    // The first mark stays: annotating an entity again answers 1 but does not add the new
    // progenitors.
    if (find_leaf_attrib(entity, HEAL_PROGENITOR_ATTRIB_TYPE) != nullptr) {
        return 1;
    }
    ENTITY_LIST tags;
    for (int at = 0; ENTITY* progenitor = progenitors.next_from(at); ++at) {
        tags.add(copy_ATTRIB_TAG(progenitor));
    }
    // Without tags no mark is made, yet the answer is still 1; 0 is kept for a missing manager or
    // entity.
    if (tags.iteration_count() > 0) {
        new (source_file, __LINE__)
            HEAL_PROGENITOR_ATTRIB(entity, manager, Progenitor::e_prog_flag_null, tags);
    }
    return 1;
}

int HealAnnoManager::annotate(ENTITY* progenitor, ENTITY* entity) {
    ENTITY_LIST progenitors;
    progenitors.add(progenitor);
    return annotate(progenitors, entity);
}

int HealAnnoManager::on() {
    // Looks at the active manager alone, so it answers 0 while a heal manager is merely wrapped,
    // although annotate works then.
    AnnoManager* active = get_active_anno_manager();
    return active != nullptr && active->identity(2) == heal_anno_manager_type() ? 1 : 0;
}

ENTITY_LIST* HealAnnoManager::list_for(const ENTITY* owner) {
    const int kind = owner == nullptr ? -1 : owner->identity(1);
    switch (kind) {
        case FACE_TYPE:
            return &faces_;
        case EDGE_TYPE:
            return &edges_;
        case COEDGE_TYPE:
            return &coedges_;
        case VERTEX_TYPE:
            return &vertices_;
        // For a null owner or any other kind there is no list, and add_progenitor then files
        // nothing.
        default:
            return nullptr;
    }
}

void HealAnnoManager::add_progenitor(const ENTITY* attribute) {
    if (attribute == nullptr) {
        return;
    }
    if (ENTITY_LIST* list = list_for(attribute->owner())) {
        list->add(const_cast<ENTITY*>(attribute));
    }
}

// A mark leaves the model unhooked from its owner, so its owner no longer
// says which list holds it: it leaves whichever does.
void HealAnnoManager::remove_progenitor(const ENTITY* attribute) {
    for (ENTITY_LIST* list : {&faces_, &edges_, &coedges_, &vertices_}) {
        list->remove(attribute);
    }
}

void HealAnnoManager::get_annotated_entities(unsigned which, ENTITY_LIST& out) const {
    const unsigned supported = get_support_entity_types();
    // Bits outside the supported kinds are dropped: 21 (16 + 4 + 1) becomes 5, faces and edges.
    which &= supported;
    if ((which & face_bit) != 0) {
        add_owners(faces_, out);
    }
    if ((which & edge_bit) != 0) {
        add_owners(edges_, out);
    }
    if ((which & coedge_bit) != 0) {
        add_owners(coedges_, out);
    }
    if ((which & vertex_bit) != 0) {
        add_owners(vertices_, out);
    }
}

void HealAnnoManager::get_progenitors(const ENTITY* entity, VOID_LIST& out) {
    // Cleared before the null check, so a call with a null entity also drops the cached
    // progenitor.
    clear_cached_progenitor();
    if (entity == nullptr) {
        return;
    }
    if (auto* mark = static_cast<HEAL_PROGENITOR_ATTRIB*>(
            find_leaf_attrib(entity, HEAL_PROGENITOR_ATTRIB_TYPE))) {
        out.add(mark->get_progenitor());
    }
}

outcome HealAnnoManager::reset_annotation() {
    return api_frame(bb_type::api, [this](outcome& result) {
        lose_all(faces_);
        lose_all(edges_);
        lose_all(coedges_);
        lose_all(vertices_);
        // Runs after the marks are lost, and its outcome becomes that of the whole frame.
        result = AnnoManager::reset_annotation();
    });
}

unsigned HealAnnoManager::get_support_entity_types() const {
    return face_bit | coedge_bit | edge_bit | vertex_bit;
}

int HealAnnoManager::identity(unsigned level) const {
    // Level 2 is this class's own type, the one the searches for a heal manager compare; lower
    // levels are left to the base class, and deeper ones do not exist.
    if (level > 2) {
        return -1;
    }
    if (level == 2) {
        return heal_anno_manager_type();
    }
    return AnnoManager::identity(level);
}

void HealAnnoManager::debug_anno_manager(FILE*) const {}
