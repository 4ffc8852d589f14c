#pragma once
// HealAnnoManager: the healing component's annotation manager. While it is
// the kernel's active manager, annotate marks a healed entity with tags of
// the entities it came from (HEAL_PROGENITOR_ATTRIB); the manager keeps the
// marks it knows by the kind of their owner (faces, edges, coedges,
// vertices) and hands them out as HealProgenitor records.
//
// A mark tells its manager when it comes and goes. A manager may go before
// its marks: they see that it has gone and tell nothing from then on.

#include <memory>

#include "platform/kernel/annotation.hpp"

class HealAnnoManager : public AnnoManager {
  public:
    HealAnnoManager() = default;
    ~HealAnnoManager() override;

    // Marks `entity` with tags of the progenitors, in list order, when a
    // heal manager is active (or, while a conversion runs, is the manager
    // the active one wraps). 0 without such a manager; 1 otherwise, also
    // when the entity is marked already (the old mark stays) and when no
    // tag was made (no progenitor: nothing is attached).
    static int annotate(ENTITY_LIST& progenitors, ENTITY* entity);
    static int annotate(ENTITY* progenitor, ENTITY* entity);
    // 1 when the active manager is a heal manager.
    static int on();

    // The owners of the marks of the kinds selected by `which` (faces 1,
    // coedges 2, edges 4, vertices 8), faces first, then edges, coedges and
    // vertices.
    void get_annotated_entities(unsigned which, ENTITY_LIST& out) const override;
    // Adds a new HealProgenitor of the entity's mark to `out`, which the
    // caller owns with the records in it: the manager keeps no pointer to
    // the caller's list.
    void get_progenitors(const ENTITY* entity, VOID_LIST& out) override;
    // Inside an API frame, loses every mark the manager knows.
    outcome reset_annotation() override;
    void add_progenitor(const ENTITY* attribute) override;
    void remove_progenitor(const ENTITY* attribute) override;
    unsigned get_support_entity_types() const override;
    // The heal manager's type at level 2, -1 above, the base's below.
    int identity(unsigned level) const override;
    void debug_anno_manager(FILE* file) const override;

    // Expires when the manager goes.
    std::weak_ptr<const void> liveness() const { return alive_; }

  private:
    // The list for marks on an owner of that kind, or null.
    ENTITY_LIST* list_for(const ENTITY* owner);

    ENTITY_LIST faces_;
    ENTITY_LIST edges_;
    ENTITY_LIST coedges_;
    ENTITY_LIST vertices_;
    std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// The heal manager's type number, taken once from the kernel's annotation
// type counter (the load-time registration asks first).
int heal_anno_manager_type();
