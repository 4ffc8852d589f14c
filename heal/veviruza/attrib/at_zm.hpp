#pragma once
// ATTRIB_ZM: the root of every healing attribute.
//
// Healing attributes take part in the kernel's entity protocol like any
// attribute: identity, copy, save and restore, roll-back. The save rule that
// binds every healing class: save_common writes the class's save name and
// level, calls its base's save_common, then writes its own fields in
// declaration order; restore_common reads the same way. Fields added in a
// later release are written and read only from the save (restore) version
// that added them.

#include "platform/kernel/attrib.hpp"

// Declares the part of the protocol every healing class defines alike; put
// it first in the class body (it leaves the body in private access). The
// class writes save_common and restore_common out, as its save format is
// its own.
#define ATTRIB_ZM_FUNCTIONS(CLASS)                                                  \
    ENTITY_FUNCTIONS(CLASS)                                                         \
  public:                                                                           \
    static int is_this(const ENTITY* e);                                            \
    void save_common(entity_writer& out) const override;                            \
    void restore_common(entity_reader& in) override;                                \
    ENTITY* copy_data(ENTITY_LIST& list, pointer_map* map = nullptr, int flags = 0, \
                      SCAN_TYPE reason = SCAN_COPY) const override;                 \
                                                                                    \
  private:

// Defines it in the class's source file, with the type test is_<CLASS>, the
// restore function (a default instance tagged with the source file) and
// register_<CLASS>_restore, which enters the class under `PARENT_HEAD` once.
#define ATTRIB_ZM_DEFINE(CLASS, BASE, LEVEL, SAVE_NAME, SOURCE_FILE, PARENT_HEAD)              \
    ENTITY_DEFINE(CLASS, BASE, CLASS##_TYPE, LEVEL, SAVE_NAME)                                 \
    int is_##CLASS(const ENTITY* e) {                                                          \
        return is_entity_type(e, LEVEL, CLASS##_TYPE) ? 1 : 0;                                 \
    }                                                                                          \
    int CLASS::is_this(const ENTITY* e) {                                                      \
        return is_##CLASS(e);                                                                  \
    }                                                                                          \
    ENTITY* CLASS::copy_data(ENTITY_LIST& list, pointer_map* map, int flags, SCAN_TYPE reason) \
        const {                                                                                \
        CLASS* copy = new (SOURCE_FILE, __LINE__) CLASS;                                       \
        copy->copy_common(list, this, map, flags, reason);                                     \
        return copy;                                                                           \
    }                                                                                          \
    namespace {                                                                                \
    ENTITY* restore_##CLASS() {                                                                \
        return new (SOURCE_FILE, __LINE__) CLASS;                                              \
    }                                                                                          \
    }                                                                                          \
    void register_##CLASS##_restore() {                                                        \
        static const restore_def registration(PARENT_HEAD, SAVE_NAME, &CLASS##_TYPE,           \
                                              restore_##CLASS, CLASS##_subclasses);            \
    }

extern int ATTRIB_ZM_TYPE;
inline constexpr int ATTRIB_ZM_LEVEL = 2;

class ATTRIB_ZM : public ATTRIB {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM)
  public:
    // A null owner gives an unattached attribute (restore, copies).
    explicit ATTRIB_ZM(ENTITY* owner = nullptr);

    void copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) override;
};

int is_ATTRIB_ZM(const ENTITY* e);
