#pragma once
// The bodies a command read, deleted when the command ends, also when it
// fails part way. Each is watched, so that only what still exists is
// deleted: the stitch combines all into the first, and the others are gone
// by then.

#include <memory>
#include <vector>

#include "platform/kernel/entity.hpp"
#include "platform/kernel/entity_list.hpp"

class BODY;

namespace heal_cli {

class read_bodies_owner {
  public:
    read_bodies_owner() = default;
    ~read_bodies_owner();
    read_bodies_owner(const read_bodies_owner&) = delete;
    read_bodies_owner& operator=(const read_bodies_owner&) = delete;

    void add(ENTITY* body);
    void add_all(const ENTITY_LIST& bodies);
    // As read, whether or not an operation has since deleted some.
    const std::vector<BODY*>& bodies() const { return bodies_; }
    ENTITY_LIST list() const;

  private:
    std::vector<BODY*> bodies_;
    std::vector<std::unique_ptr<safe_entity_ptr>> watched_;
};

}  // namespace heal_cli
