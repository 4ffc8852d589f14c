#pragma once
// The geometry-building attributes of curves, loops, lumps, pcurves, shells
// and surfaces. They exist so that every entity kind can hold a
// geometry-building attribute; they keep the base's answers and carry a few
// markers that nothing reads, and a saved flag that is saved, restored and
// copied but never set.

#include <cstdint>

#include "heal/veviruza/attrib/entgmbld.hpp"

// Markers set back to -999 by reset; the loop's attribute also has a wide
// value set back to 0.
template <int Count>
struct zm_geombuild_markers {
    int ints[Count];
    std::int64_t wide = 0;
    zm_geombuild_markers() { reset(); }
    void reset() {
        for (int& i : ints) {
            i = -999;
        }
        wide = 0;
    }
};

// Declares one simple class with its markers.
#define ZM_SIMPLE_GEOMBUILD_CLASS(CLASS, MARKERS)                                           \
    extern int CLASS##_TYPE;                                                                \
    class CLASS : public ATTRIB_ZM_ENT_GEOMBUILD_BASE {                                     \
        ATTRIB_ZM_FUNCTIONS(CLASS)                                                          \
      public:                                                                               \
        explicit CLASS(ENTITY* owner = nullptr);                                            \
        /* The markers go back to their defaults without a backup: nothing reads them. */   \
        void reset() override;                                                              \
        int saved_flag() const { return saved_flag_; }                                      \
        void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr, \
                         int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;             \
                                                                                            \
      private:                                                                              \
        zm_geombuild_markers<MARKERS> markers_;                                             \
        int saved_flag_ = 0;                                                                \
    };                                                                                      \
    int is_##CLASS(const ENTITY* e);

inline constexpr int ATTRIB_ZM_ENT_GEOMBUILD_SIMPLE_LEVEL = 5;

ZM_SIMPLE_GEOMBUILD_CLASS(ATTRIB_ZM_ENT_GEOMBUILD_CURVE, 5)
ZM_SIMPLE_GEOMBUILD_CLASS(ATTRIB_ZM_ENT_GEOMBUILD_LOOP, 6)
ZM_SIMPLE_GEOMBUILD_CLASS(ATTRIB_ZM_ENT_GEOMBUILD_LUMP, 3)
ZM_SIMPLE_GEOMBUILD_CLASS(ATTRIB_ZM_ENT_GEOMBUILD_PCURVE, 6)
ZM_SIMPLE_GEOMBUILD_CLASS(ATTRIB_ZM_ENT_GEOMBUILD_SHELL, 4)
ZM_SIMPLE_GEOMBUILD_CLASS(ATTRIB_ZM_ENT_GEOMBUILD_SURFACE, 5)
