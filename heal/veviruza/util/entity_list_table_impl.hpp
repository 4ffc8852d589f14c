#pragma once
// The per-thread slots of get_entities_of_type: the list that the current
// traversal on each thread fills. Built at load; at process exit (the
// platform's notification 2) it frees its blocks and refuses to grow.

#include "heal/veviruza/heal_thread_ctx/per_thread_table_impl.hpp"
#include "platform/base/threads.hpp"

class ENTITY_LIST;

class heal_entity_list_slots : public thread_local_static {
  public:
    heal_entity_list_slots();
    ~heal_entity_list_slots() override;
    heal_entity_list_slots(const heal_entity_list_slots&) = delete;
    heal_entity_list_slots& operator=(const heal_entity_list_slots&) = delete;

    void notify(int event) override;
    // The calling thread's slot.
    ENTITY_LIST*& slot();
    heal_internal::per_thread_table<ENTITY_LIST*>& table() { return table_; }

  private:
    heal_internal::per_thread_table<ENTITY_LIST*> table_;
};

heal_entity_list_slots& heal_entity_list_table();
