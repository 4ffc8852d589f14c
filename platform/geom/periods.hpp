#pragma once
// Moving a parameter by whole periods: the one place that picks the branch
// of a periodic parameter, for the geometry values, the topology built on
// them and the checks made of both. A period that is not positive stands
// for a direction that is not periodic, which leaves the parameter as it is.

#include "platform/base/vector_types.hpp"

class surface;

// t moved by whole periods to lie nearest `near`.
double nearest_branch(double t, double near, double period);

// t moved by whole periods into [low, low + period). Rounding may leave it
// at low + period itself; callers that must not see that end check for it.
double first_branch_from(double t, double low, double period);

// uv moved by whole periods, in each periodic direction of s, to lie
// nearest `near`.
QOR::par_pos nearest_branch_uv(const surface& s, const QOR::par_pos& uv, const QOR::par_pos& near);
