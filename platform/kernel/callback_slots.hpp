#pragma once
// The kernel's callback slots: function pointers that a higher component
// fills when it starts, so that kernel operations can reach it without
// depending on it. Each starts null.
//
// The kernel never calls these slots itself: its own simplification would
// otherwise call the component, whose callbacks call the kernel's
// simplification again. A host that does call one does so only while the
// component that filled it is started.

#include <cstdint>

#include "platform/base/errors.hpp"

class ENTITY;
class EDGE;
class FACE;
class curve;
class intcurve;

using simplify_curve_geometry_fn = int (*)(intcurve*, curve*&, double);
using simplify_edge_geometry_fn = int (*)(EDGE*, double);
using trv_heal_fn = outcome (*)(ENTITY*&, double, std::uint64_t, FACE** const, bool, bool);

extern simplify_curve_geometry_fn simplify_curve_geometry_v211_callback;
extern simplify_edge_geometry_fn simplify_edge_geometry_v211_callback;
extern trv_heal_fn trv_heal_callback;
