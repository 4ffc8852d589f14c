#pragma once
// Attribute classes for the kernel's tests: a level-2 attribute with an int,
// an entity pointer and a use-counted surface, a level-3 subclass of it, and
// a log of the owner-event hooks they receive.

#include <string>
#include <vector>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/geometry_entities.hpp"

namespace kernel_test {

extern const int TEST_ATTRIB_TYPE;
extern const int TEST_SUB_ATTRIB_TYPE;

// "split", "merge0", "merge1", "copy", "replace", "lop", with the attribute
// value appended ("split:7").
std::vector<std::string>& attrib_hook_log();

class TEST_ATTRIB : public ATTRIB {
    ENTITY_FUNCTIONS(TEST_ATTRIB)
  public:
    explicit TEST_ATTRIB(ENTITY* owner = nullptr, int value = 0);

    int value() const { return value_; }
    void set_value(int value);
    ENTITY* ref() const { return ref_; }
    void set_ref(ENTITY* ref);
    SURFACE* surface() const { return surface_; }
    void set_surface(SURFACE* surface);

    void lose() override;
    void split_owner(ENTITY* new_piece) override;
    void merge_owner(ENTITY* other, int owner_going) override;
    void copy_owner(ENTITY* copy) override;
    void replace_owner(ENTITY* new_owner) override;
    void lop_change_owner() override;
    // Logs "roll1", "roll2", "roll3" and whether history was being restored.
    void roll_notify(int kind, ENTITY* other) override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    void log(const char* what) const;
    int value_ = 0;
    ENTITY* ref_ = nullptr;
    SURFACE* surface_ = nullptr;
};

class TEST_SUB_ATTRIB : public TEST_ATTRIB {
    ENTITY_FUNCTIONS(TEST_SUB_ATTRIB)
  public:
    explicit TEST_SUB_ATTRIB(ENTITY* owner = nullptr, int value = 0) : TEST_ATTRIB(owner, value) {}
};

}  // namespace kernel_test
