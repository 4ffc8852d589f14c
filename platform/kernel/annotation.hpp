#pragma once
// Annotation: which entities of a result came from which entities of the
// input. An annotation manager, when one is active, collects the progenitor
// attributes that operations attach to the entities they make; each
// attribute holds tags standing for the progenitors.
//
// Lifetime: a progenitor attribute tells its manager about itself when it is
// made and when a roll-back brings it back (add_progenitor), and when it is
// lost or a roll-back takes it out (remove_progenitor), so that the manager's
// lists always match the model.

#include <cstdio>
#include <memory>

#include "platform/base/containers.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/save_restore.hpp"

class safe_entity_ptr;

// What an operation made an entity from: a flag and the progenitors' tags.
class Progenitor : public QOR::QOR_heap {
  public:
    enum : unsigned { e_prog_flag_null = 0 };

    Progenitor(unsigned flag, unsigned flag2, const ENTITY_LIST& list)
        : flag_(flag), flag2_(flag2), list_(list) {}
    virtual ~Progenitor();
    Progenitor(const Progenitor&) = default;
    Progenitor& operator=(const Progenitor&) = default;

    virtual const char* type_name() const { return "progenitor"; }
    unsigned flag() const { return flag_; }
    unsigned flag2() const { return flag2_; }
    const ENTITY_LIST& list() const { return list_; }

  private:
    unsigned flag_;
    unsigned flag2_;
    ENTITY_LIST list_;
};

class AnnoManager : public QOR::QOR_heap {
  public:
    AnnoManager() = default;
    virtual ~AnnoManager();
    AnnoManager(const AnnoManager&) = delete;
    AnnoManager& operator=(const AnnoManager&) = delete;

    // The owners of the annotated entities of the kinds selected by `which`.
    virtual void get_annotated_entities(unsigned which, ENTITY_LIST& out) const;
    // Adds new Progenitor records of the entity to `out` (the caller owns them).
    virtual void get_progenitors(const ENTITY* entity, VOID_LIST& out);
    // Takes every annotation out of the model.
    virtual outcome reset_annotation();
    virtual void add_progenitor(const ENTITY* attribute);
    virtual void remove_progenitor(const ENTITY* attribute);
    // Bits of the entity kinds the manager annotates.
    virtual unsigned get_support_entity_types() const { return 0; }
    // Level 1 is the kernel's manager type; subclasses add their own below.
    virtual int identity(unsigned level) const;
    virtual void debug_anno_manager(FILE* file) const;

    void clear_cached_progenitor() { cached_progenitor_ = nullptr; }
    void set_cached_progenitor(VOID_LIST* list) { cached_progenitor_ = list; }
    VOID_LIST* cached_progenitor() const { return cached_progenitor_; }

  private:
    VOID_LIST* cached_progenitor_ = nullptr;  // the caller's list, not owned
};

inline constexpr int ANNO_MANAGER_TYPE = 1;

// The active manager (null when annotation is off); not owned.
AnnoManager* get_active_anno_manager();
void set_active_anno_manager(AnnoManager* manager);

// Increments the annotation type counter and answers its new value, the
// type number of a new kind of manager.
int next_annotation_type();

// Conversions between annotation managers. There is no conversion machinery:
// under_converting answers false unless a test says otherwise.
class AnnoManagerConvertHandler {
  public:
    static bool under_converting();
    // The manager that the active one wraps during a conversion.
    static AnnoManager* wrapped_manager();
    static void set_for_test(bool converting, AnnoManager* wrapped);
};

// The base of annotation attributes (level 2).
class ANNOTATION_ATTRIB : public ATTRIB {
    ENTITY_FUNCTIONS(ANNOTATION_ATTRIB)
    ENTITY_PERSISTENCE_FUNCTIONS(ANNOTATION_ATTRIB)
  public:
    explicit ANNOTATION_ATTRIB(ENTITY* owner = nullptr) : ATTRIB(owner) {}
};

// A progenitor attribute (level 3): its owner and the manager it reports to.
class PROGENITOR_ATTRIB : public ANNOTATION_ATTRIB {
    ENTITY_FUNCTIONS(PROGENITOR_ATTRIB)
    ENTITY_PERSISTENCE_FUNCTIONS(PROGENITOR_ATTRIB)
  public:
    explicit PROGENITOR_ATTRIB(ENTITY* owner = nullptr, AnnoManager* manager = nullptr);

    AnnoManager* manager() const { return manager_; }
    // A new record of the attribute's progenitors (the caller owns it).
    virtual Progenitor* get_progenitor();
    // Adds tags standing for the progenitors to `out`.
    virtual void get_progenitors(ENTITY_LIST& out);
    // Tells the manager about a new progenitor attribute (after a split or a
    // copy of the owner).
    void propagate_to_anno_manager(PROGENITOR_ATTRIB* attribute) const;

    void enlist() override;
    void delist() override;

  private:
    AnnoManager* manager_ = nullptr;  // not owned, not saved
};

inline bool is_PROGENITOR_ATTRIB(const ENTITY* e) {
    return is_entity_type(e, 3, PROGENITOR_ATTRIB_TYPE);
}

// A tag standing for an entity: it answers the entity while it exists.
class ATTRIB_TAG : public ENTITY {
    ENTITY_FUNCTIONS(ATTRIB_TAG)
  public:
    ATTRIB_TAG() = default;
    explicit ATTRIB_TAG(ENTITY* target);

    // The entity it stands for; null once that entity is gone.
    ENTITY* origin() const;
    // A fresh tag for the same entity.
    ATTRIB_TAG* copy() const;
    // Tags are not saved: the annotations they serve are not either.
    int savable() const override { return 0; }
    void dump_fields(model_dump_writer& out) const override;

  private:
    // Shared with the tag's backup copies; the target never changes.
    std::shared_ptr<safe_entity_ptr> target_;
};

// A new tag that stands for the entity.
ATTRIB_TAG* copy_ATTRIB_TAG(ENTITY* entity);

// Heads for classes that derive from the annotation classes.
extern restore_subclasses ANNOTATION_ATTRIB_subclasses;
extern restore_subclasses PROGENITOR_ATTRIB_subclasses;
