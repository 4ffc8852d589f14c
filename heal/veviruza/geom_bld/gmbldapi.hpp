#pragma once
// The layer through which the automatic healing API handles a body's
// geometry-building aggregate: find or make it, run its phases, check the
// body with it, remove it again. None of them fails: an error inside a
// phase is dropped by that phase's trap (an interrupt and the unrecoverable
// error still pass), so each answers success.

#include "platform/base/errors.hpp"

class BODY;

// Finds or makes the body's geometry-building aggregate, makes the body's
// unshared tolerant edges and vertices exact, then runs the aggregate's
// analyse, calculate and fix phases, each in a trap of its own. When the
// body carries the analytic solver's aggregate, its analyse and calculate
// phases follow in one trial frame: a run that fails is undone whole.
void zm_geombuild_auto(outcome& result, BODY* body);
// Cleans up, unhooks and loses the body's geometry-building aggregate when
// there is one.
void zm_end_geombuild(outcome& result, BODY* body);
// Finds or makes the aggregate and runs its geometry check (which attaches
// the entity attributes and records what it found on the aggregate).
void zm_check_geombuild(outcome& result, BODY* body);
