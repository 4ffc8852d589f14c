#pragma once
// Private helper of the entity classes' setters.

#include "platform/kernel/entity.hpp"

namespace kernel_internal {

// Sets a field after backing its entity up; nothing when it is unchanged, so
// that a setter called with the current value records no bulletin.
template <class T>
void set_backed_up(ENTITY* self, T& field, const T& value) {
    if (!(field == value)) {
        self->backup();
        field = value;
    }
}

}  // namespace kernel_internal
