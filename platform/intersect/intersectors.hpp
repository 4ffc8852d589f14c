#pragma once
// Start and stop of the intersector layer.
//
// Starts nest: each successful initialize_intersectors is matched by one
// terminate_intersectors, and the layer is stopped when the count returns to
// 0. The intersections themselves do not require a start; the start makes
// sure the services they rest on (the spline component, this layer's
// message module) are ready.

// 1 on success, 0 on failure; a failed start leaves the count unchanged.
int initialize_intersectors();
// 1 when a start was matched, 0 when the layer was not started.
int terminate_intersectors();
bool intersectors_started();

// Test hook: while set, initialize_intersectors answers 0.
void TEST_fail_intersector_start(bool fail);
