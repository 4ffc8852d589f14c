#pragma once
// The benchmarks' model: a sheet of n by n unit squares in the xy plane
// sharing their edges.

#include "platform/kernel/topology.hpp"

// With `with_geometry` the faces carry PLANEs and the edges STRAIGHTs; else
// base SURFACEs and CURVEs without values. The vertices carry APOINTs.
BODY* build_grid(int n, bool with_geometry = false);
