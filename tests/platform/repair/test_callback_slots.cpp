// The fifteen callback slots of the kernel, the topology utilities and the
// data-exchange repair library: each has exactly the type its filler
// installs, and each starts empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "platform/kernel/callback_slots.hpp"
#include "platform/repair/callback_slots.hpp"
#include "platform/toputil/callback_slots.hpp"

namespace {

// These checks run at compile time and accept only the exact type: is_same_v allows no conversion,
// so a changed parameter, reference or return type stops the build.
static_assert(std::is_same_v<decltype(fix_edge_group_v211_callback), outcome (*)(ENTITY*, int&)>);
static_assert(std::is_same_v<decltype(remove_sliver_callback), outcome (*)(FACE*, double)>);
static_assert(
    std::is_same_v<decltype(make_tolerant_edge_v211_callback), int (*)(EDGE*, double, int, int)>);
// The two int& parameters must stay references, as a plain int would give the callback no way to
// pass a value back to its caller.
static_assert(std::is_same_v<decltype(make_tolerant_edges_and_vertices_v211_callback),
                             outcome (*)(ENTITY*, int&, int&, double, int, int)>);
static_assert(std::is_same_v<decltype(split_vbl_surf_to_npatches_v211_callback),
                             int (*)(FACE*, BODY*&, int)>);
// The new curve comes back through curve*&, a reference to the caller's pointer; the int return
// leaves no room for it.
static_assert(std::is_same_v<decltype(simplify_curve_geometry_v211_callback),
                             int (*)(intcurve*, curve*&, double)>);
static_assert(
    std::is_same_v<decltype(simplify_edge_geometry_v211_callback), int (*)(EDGE*, double)>);
static_assert(
    std::is_same_v<decltype(api_replace_vertex_direct_callback), outcome (*)(VERTEX*, VERTEX*)>);
static_assert(std::is_same_v<decltype(api_fix_shell_orient_callback), outcome (*)(SHELL*)>);
static_assert(std::is_same_v<decltype(api_check_solid_orient_callback), outcome (*)(ENTITY*)>);
static_assert(std::is_same_v<decltype(api_remove_degenrate_faces_callback),
                             outcome (*)(ENTITY*, int&, double, double, double)>);
// The input surface is const and the result has a pointer reference of its own, so the callback
// cannot change the original through this parameter.
static_assert(std::is_same_v<decltype(do_surface_smoothening_callback),
                             int (*)(surface const*, surface*&, double, double, bool&)>);
// The entity is passed as a reference to its pointer, so the callback can put another entity in
// its place.
static_assert(std::is_same_v<decltype(trv_heal_callback),
                             outcome (*)(ENTITY*&, double, std::uint64_t, FACE**, bool, bool)>);
static_assert(std::is_same_v<decltype(api_simplify_entity_geometry_callback),
                             outcome (*)(ENTITY*, int, int, double, ENTITY_LIST*, double)>);
static_assert(
    std::is_same_v<decltype(FaceCanBeSimplifiedCallback), int (*)(FACE*, QOR::surface_type&)>);

TEST(CallbackSlots, AllFifteenStartEmpty) {
    // Takes the value held in each slot, not the slot's address, which could never be null. The
    // casts are needed because function pointers don't convert to void pointers by themselves, and
    // they bring fifteen different types into one array.
    const void* slots[] = {
        reinterpret_cast<const void*>(fix_edge_group_v211_callback),
        reinterpret_cast<const void*>(remove_sliver_callback),
        reinterpret_cast<const void*>(make_tolerant_edge_v211_callback),
        reinterpret_cast<const void*>(make_tolerant_edges_and_vertices_v211_callback),
        reinterpret_cast<const void*>(split_vbl_surf_to_npatches_v211_callback),
        reinterpret_cast<const void*>(simplify_curve_geometry_v211_callback),
        reinterpret_cast<const void*>(simplify_edge_geometry_v211_callback),
        reinterpret_cast<const void*>(api_replace_vertex_direct_callback),
        reinterpret_cast<const void*>(api_fix_shell_orient_callback),
        reinterpret_cast<const void*>(api_check_solid_orient_callback),
        reinterpret_cast<const void*>(api_remove_degenrate_faces_callback),
        reinterpret_cast<const void*>(do_surface_smoothening_callback),
        reinterpret_cast<const void*>(trv_heal_callback),
        reinterpret_cast<const void*>(api_simplify_entity_geometry_callback),
        reinterpret_cast<const void*>(FaceCanBeSimplifiedCallback),
    };
    for (const void* slot : slots) {
        // EXPECT lets the loop go on after a filled slot, so one run reports them all. The failure
        // shows the pointer but not the slot's name.
        EXPECT_EQ(slot, nullptr);
    }
}

}  // namespace
