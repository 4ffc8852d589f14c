#pragma once
// GROUP and ATTRIB_GROUP: an entity that lists member entities, and the
// attribute that ties an owner to a group.
//
// A GROUP is an ordinary entity: backed up, rolled back, copied, saved and
// restored with its member list (in member order), and lost through lose().
// It never owns or loses its members, nor holds a use of them.
//
// ATTRIB_GROUP sits in the cellular-topology attribute family: ATTRIB at
// level 1, ATTRIB_CT at 2, ATTRIB_GROUP at 3. It is found with find_attrib
// by family ATTRIB_CT_TYPE and type ATTRIB_GROUP_TYPE (any subtype).
// Subclasses register for restore under ATTRIB_GROUP_subclasses.
//
// Membership choices. The attribute's constructor adds its owner to the
// group when it is not a member yet, and GROUP::add keeps each member once,
// so an explicit add before attaching stays harmless. Losing an attribute
// leaves the group's member list as it is: removal from a group is always
// explicit (GROUP::remove), so that walks over a group's members while
// their attributes are lost stay valid.

#include "platform/base/containers.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/save_restore.hpp"

extern const int GROUP_TYPE;
extern const int ATTRIB_CT_TYPE;
extern const int ATTRIB_GROUP_TYPE;

class GROUP : public ENTITY {
    ENTITY_FUNCTIONS(GROUP)
    ENTITY_PERSISTENCE_FUNCTIONS(GROUP)
  public:
    // An empty group.
    GROUP() = default;
    // A group whose member is the entity (none for null).
    explicit GROUP(ENTITY* member);
    // A group of the list's live entries, in its order.
    explicit GROUP(const ENTITY_LIST& members);

    // The entity's own use counting stays reachable beside the members' add
    // and remove.
    using ENTITY::add;
    using ENTITY::remove;

    // Appends the entity unless it is a member; null is ignored. Backed up.
    void add(ENTITY* member);
    // Takes the entity out, keeping the order of the others. Backed up.
    void remove(ENTITY* member);
    bool contains(const ENTITY* member) const;
    int count() const { return static_cast<int>(members_.size()); }
    // The member at `index`, null out of range.
    ENTITY* member(int index) const;
    // The members as a list, in order.
    ENTITY_LIST members() const;

    void dump_fields(model_dump_writer& out) const override;

  private:
    qstd::qor_vector<ENTITY*> members_;
};

inline bool is_GROUP(const ENTITY* e) {
    return is_entity_type(e, 1, GROUP_TYPE);
}

// The family base of cellular-topology attributes.
class ATTRIB_CT : public ATTRIB {
    ENTITY_FUNCTIONS(ATTRIB_CT)
    ENTITY_PERSISTENCE_FUNCTIONS(ATTRIB_CT)
  public:
    explicit ATTRIB_CT(ENTITY* owner = nullptr) : ATTRIB(owner) {}
};

class ATTRIB_GROUP : public ATTRIB_CT {
    ENTITY_FUNCTIONS(ATTRIB_GROUP)
    ENTITY_PERSISTENCE_FUNCTIONS(ATTRIB_GROUP)
  public:
    explicit ATTRIB_GROUP(ENTITY* owner = nullptr, GROUP* group = nullptr);

    GROUP* group() const { return group_; }
    // Backed up; adds the owner to the new group like the constructor.
    void set_group(GROUP* group);

    void dump_fields(model_dump_writer& out) const override;

  private:
    GROUP* group_ = nullptr;
};

// Restore heads: subclasses of GROUP, ATTRIB_CT and ATTRIB_GROUP register
// here.
// Constant-initialised, so registration order at load does not matter.
extern restore_subclasses GROUP_subclasses;
extern restore_subclasses ATTRIB_CT_subclasses;
extern restore_subclasses ATTRIB_GROUP_subclasses;
