#pragma once
// The healing component's progenitor marks: HEAL_PROGENITOR_ATTRIB on a
// healed entity holds tags of the entities it was made from, and follows its
// owner when the owner is split or copied; HealProgenitor is the record the
// heal annotation manager hands out for one entity.
//
// The attribute is never saved (it is registered for restore all the same,
// so that a file naming it reads) and never deep-copied.

#include <memory>

#include "platform/kernel/annotation.hpp"

extern int HEAL_PROGENITOR_ATTRIB_TYPE;
inline constexpr int HEAL_PROGENITOR_ATTRIB_LEVEL = 4;

class HEAL_PROGENITOR_ATTRIB : public PROGENITOR_ATTRIB {
    ENTITY_FUNCTIONS(HEAL_PROGENITOR_ATTRIB)
  public:
    HEAL_PROGENITOR_ATTRIB() = default;
    // Keeps a copy of the list of tags (the tags themselves, not copies of
    // them); the attribute then owns those tags and loses them with itself.
    HEAL_PROGENITOR_ATTRIB(ENTITY* owner, AnnoManager* manager, unsigned flag,
                           const ENTITY_LIST& tags);

    unsigned flag() const { return flag_; }
    const ENTITY_LIST& tags() const { return tags_; }

    // A new record holding this attribute's flag and its tags (the same tag
    // entities); the caller owns the record, the attribute the tags.
    Progenitor* get_progenitor() override;
    // Adds a fresh copy of every tag to `out`; the caller owns those copies.
    void get_progenitors(ENTITY_LIST& out) override;

    // Both give the new entity a mark of its own with fresh tags and tell
    // the manager; a merge adds nothing to the surviving entity.
    void split_owner(ENTITY* new_piece) override;
    void copy_owner(ENTITY* copy) override;
    void merge_owner(ENTITY* other, int owner_going) override;

    void lose() override;
    // They tell the manager only while it exists.
    void enlist() override;
    void delist() override;
    int savable() const override { return 0; }
    int is_deepcopyable() const override { return 0; }

    void save_common(entity_writer& out) const override;
    void restore_common(entity_reader& in) override;
    // The copy stands for the same progenitors: the same manager and flag
    // and fresh tags, so that the copied entity stays annotated.
    ENTITY* copy_data(ENTITY_LIST& list, pointer_map* map = nullptr, int flags = 0,
                      SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) override;
    // Once the copy sits on its owner, the manager lists it.
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

    void dump_fields(model_dump_writer& out) const override;
    void debug_ent(FILE* file) const override;

    // The manager while it exists, else null.
    AnnoManager* live_manager() const;

  private:
    // A new mark on `entity` like this one, with fresh tags.
    void propagate_to(ENTITY* entity);
    void tell_manager_about(PROGENITOR_ATTRIB* mark) const;

    unsigned flag_ = Progenitor::e_prog_flag_null;
    ENTITY_LIST tags_;
    // Set for a heal manager, which says when it has gone; another manager
    // is taken to outlive its marks.
    std::weak_ptr<const void> manager_alive_;
    bool manager_tracked_ = false;
};

int is_HEAL_PROGENITOR_ATTRIB(const ENTITY* e);

// Registers the class for restore below the kernel's progenitor attribute,
// once.
void register_HEAL_PROGENITOR_ATTRIB_restore();

extern restore_subclasses HEAL_PROGENITOR_ATTRIB_subclasses;

class HealProgenitor : public Progenitor {
  public:
    HealProgenitor(unsigned flag, unsigned flag2, const ENTITY_LIST& tags)
        : Progenitor(flag, flag2, tags) {}

    const char* type_name() const override { return "heal_progenitor"; }
    unsigned get_progenitor_flag() const { return flag(); }
    // Adds every tag of the record to `out`.
    void get_heal_progenitors(ENTITY_LIST& out) const;
    // The first tag, or null.
    ENTITY* get_progenitor() const;
    int get_progenitors_count() const;
};
