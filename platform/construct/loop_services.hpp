#pragma once
// Smaller constructor services on loops, pcurves and solids.

#include "platform/base/errors.hpp"

class BODY;
class COEDGE;
class LOOP;

// external = 1 when the loop bounds its face from outside (its periphery,
// or a loop running round a closed direction of the surface), else 0.
outcome api_loop_external(LOOP* loop, int& external);

// Would replace a near-straight pcurve by a line; succeeds without change,
// the pcurves staying as fitted.
outcome api_simplify_pcurve(COEDGE* coedge, double tol);

// Raises nothing: solids here carry no cellular topology that healing
// must keep away from.
void check_solid_for_cellular_topology(BODY* body);
