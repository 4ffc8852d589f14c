/*
 * Keeps an ordered list of member pointers in an entity, and links an attribute's owner to such an
 * entity. Each class has one own_fields template naming its persistent fields, and saving,
 * restoring, copying, scanning and pointer fixing run it with different visitors, so the field
 * order is written once. GROUP spells those steps out by hand because its scan depends on the
 * reason, while the two attribute classes take them from a macro. Edits to a list go through add
 * and remove, which call backup() before they touch it.
 */
#include "platform/cellular/group.hpp"

#include <algorithm>

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/persistence.hpp"

const int GROUP_TYPE = next_registered_type_id();
const int ATTRIB_CT_TYPE = next_registered_type_id();
const int ATTRIB_GROUP_TYPE = next_registered_type_id();

ENTITY_DEFINE(GROUP, ENTITY, GROUP_TYPE, 1, "group")
ENTITY_DEFINE(ATTRIB_CT, ATTRIB, ATTRIB_CT_TYPE, 2, "attrib_ct")
ENTITY_DEFINE(ATTRIB_GROUP, ATTRIB_CT, ATTRIB_GROUP_TYPE, 3, "attrib_group")

// -------- GROUP --------

template <class V>
void GROUP::own_fields(V& v) {
    // A writing visitor takes n as it stands, so the resize changes nothing; a reading one
    // replaces n, and the resize must then come before the links are filled. A group saved with 3
    // members is read into an empty one as n = 3, then three slots, then three links.
    std::size_t n = members_.size();
    v.size(n);
    members_.resize(n);
    for (ENTITY*& m : members_) {
        v.link(m);
    }
}

// The protocol as every kernel class has it, but for the scan a restore
// makes to count uses: membership holds no use of a member, so the members
// are left out of that scan, and a restored member gets back the count it
// was saved with.
void GROUP::save_common(entity_writer& out) const {
    out.write_id_level(GROUP::type_name(), 1);
    ENTITY::save_common(out);
    persistence::writer w(out, out.saved());
    const_cast<GROUP*>(this)->own_fields(w);
}

void GROUP::restore_common(entity_reader& in) {
    // Reads back in the order save_common writes: id level, base fields, own fields. A change to
    // one needs the same change in the other.
    in.read_id_level(GROUP::type_name(), 1);
    ENTITY::restore_common(in);
    persistence::reader r(in);
    own_fields(r);
}

void GROUP::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ENTITY::copy_scan(list, reason);
    if (reason == SCAN_RESTORE) {
        return;
    }
    persistence::scanner s(list);
    const_cast<GROUP*>(this)->own_fields(s);
}

ENTITY* GROUP::copy_data(ENTITY_LIST& list, pointer_map* map, int flags, SCAN_TYPE reason) const {
    GROUP* copy = new (__FILE__, __LINE__) GROUP;
    copy->copy_common(list, this, map, flags, reason);
    return copy;
}

void GROUP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags,
                        SCAN_TYPE reason) {
    ENTITY::copy_common(list, from, map, flags, reason);
    // The source's fields are gathered as tokens and replayed into this object, which works
    // because both passes run own_fields in the same order. fix_common later visits the same links
    // with the entity array.
    persistence::collector c(list);
    const_cast<GROUP*>(static_cast<const GROUP*>(from))->own_fields(c);
    persistence::replayer r(c.tokens);
    own_fields(r);
}

void GROUP::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ENTITY::fix_common(array, count, reason);
    persistence::fixer f(array, count);
    own_fields(f);
}

GROUP::GROUP(ENTITY* member) {
    add(member);
}

GROUP::GROUP(const ENTITY_LIST& members) {
    for (int i = 0; i < members.count(); ++i) {
        add(members[i]);
    }
}

void GROUP::add(ENTITY* member) {
    // Testing before backup() means that a null or repeated member records no change. The test is
    // a linear search, so filling a group of n members takes on the order of n * n comparisons.
    if (member == nullptr || contains(member)) {
        return;
    }
    backup();
    members_.push_back(member);
}

void GROUP::remove(ENTITY* member) {
    auto it = std::find(members_.begin(), members_.end(), member);
    if (it == members_.end()) {
        return;
    }
    // The iterator was found before this call, so the erase relies on backup() leaving members_
    // itself in place.
    backup();
    members_.erase(it);
}

bool GROUP::contains(const ENTITY* member) const {
    return member != nullptr &&
           std::find(members_.begin(), members_.end(), member) != members_.end();
}

ENTITY* GROUP::member(int index) const {
    // With three members, 0 to 2 are valid and -1 or 3 gives null. The sign is tested before the
    // cast, which would turn -1 into a huge index.
    return index >= 0 && index < count() ? members_[static_cast<std::size_t>(index)] : nullptr;
}

ENTITY_LIST GROUP::members() const {
    ENTITY_LIST out;
    for (ENTITY* m : members_) {
        out.add(m);
    }
    return out;
}

void GROUP::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("count", count());
    for (ENTITY* m : members_) {
        out.field("member", m);
    }
}

// -------- ATTRIB_CT --------

template <class V>
void ATTRIB_CT::own_fields(V&) {}
ENTITY_DEFINE_PERSISTENCE(ATTRIB_CT, ATTRIB, 2)

// -------- ATTRIB_GROUP --------

template <class V>
void ATTRIB_GROUP::own_fields(V& v) {
    // The level and type are the pair that is_GROUP tests.
    v.link(group_, 1, GROUP_TYPE);
}
ENTITY_DEFINE_PERSISTENCE(ATTRIB_GROUP, ATTRIB_CT, 3)

ATTRIB_GROUP::ATTRIB_GROUP(ENTITY* owner, GROUP* group) : ATTRIB_CT(owner), group_(group) {
    if (group_ != nullptr && owner != nullptr) {
        group_->add(owner);
    }
}

void ATTRIB_GROUP::set_group(GROUP* group) {
    backup();
    group_ = group;
    // The former group, if there was one, still lists the owner; taking it out needs a separate
    // remove.
    if (group_ != nullptr && owner() != nullptr) {
        group_->add(owner());
    }
}

void ATTRIB_GROUP::dump_fields(model_dump_writer& out) const {
    ATTRIB_CT::dump_fields(out);
    out.field("group", group_);
}

// -------- restore registrations --------

restore_subclasses GROUP_subclasses;
restore_subclasses ATTRIB_CT_subclasses;
restore_subclasses ATTRIB_GROUP_subclasses;

namespace {

const restore_def group_registration(ENTITY_subclasses, "group", nullptr, restore_default<GROUP>,
                                     GROUP_subclasses);
const restore_def attrib_ct_registration(ATTRIB_subclasses, "attrib_ct", nullptr,
                                         restore_default<ATTRIB_CT>, ATTRIB_CT_subclasses);
const restore_def attrib_group_registration(ATTRIB_CT_subclasses, "attrib_group", nullptr,
                                            restore_default<ATTRIB_GROUP>, ATTRIB_GROUP_subclasses);

}  // namespace
