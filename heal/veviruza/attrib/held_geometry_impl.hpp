#pragma once
// One use of a geometry entity (a curve, pcurve, surface or point) that a
// geometry-building attribute remembers: the geometry its entity had when
// the attribute was attached.
//
// The attribute takes a use when it takes the geometry and gives it up when
// it is lost, so the geometry outlives any change of its entity while the
// attribute needs it. Roll-back needs nothing of its own here: the kernel
// restores a use count through the geometry's own bulletin. Copies carry
// the pointer as an index of the copy list; the copied geometry brings its
// use count with it, so the fix-up takes no further use. The pointer is not
// saved: a restored attribute remembers no geometry. The kernel saves use
// counts as they are, so a model saved while it carries these attributes
// restores with that one use too many on the geometry; the healing
// attributes are removed before a healed body is handed back.

#include <cstdint>

#include "platform/kernel/entity.hpp"
#include "platform/kernel/entity_list.hpp"

template <class T>
class zm_held_geometry {
  public:
    T* get() const { return geometry_; }

    // Remembers the geometry (null allowed) with one use of it.
    void take(T* geometry) {
        geometry_ = geometry;
        if (geometry_ != nullptr) {
            geometry_->add();
        }
    }
    // Gives the use up; the geometry is lost when nothing else uses it. The
    // pointer stays readable for the rest of the frame, as lost entities do.
    void give_up() {
        if (geometry_ != nullptr) {
            geometry_->remove(1);
        }
    }

    // A save leaves the geometry out, as it does not write the pointer.
    void scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
        if (geometry_ != nullptr && reason != SCAN_SAVE) {
            list.add(geometry_);
        }
    }
    // This copy's pointer becomes the index of the source's geometry in the
    // copy list (-1 for none).
    void copy_as_index(const zm_held_geometry& source, const ENTITY_LIST& list) {
        const std::intptr_t index =
            source.geometry_ == nullptr ? -1 : list.lookup(source.geometry_);
        geometry_ = reinterpret_cast<T*>(index_as_pointer(index));
    }
    // Turns the stored index back into the entity; the kernel's bad-entity
    // error when it is not of the geometry's kind.
    void fix(ENTITY* array[], int count, int level1_type) {
        geometry_ = static_cast<T*>(
            entity_from_index(array, count, pointer_as_index(geometry_), 1, level1_type));
    }
    // What a restore leaves: the index of no entity.
    void forget_for_restore() { geometry_ = reinterpret_cast<T*>(index_as_pointer(-1)); }

  private:
    T* geometry_ = nullptr;
};
