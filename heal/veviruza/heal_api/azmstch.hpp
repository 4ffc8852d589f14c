#pragma once
// The core stitch of one body: the stitch aggregate's phases, then the
// finishing steps that leave the stitched body clean and valid.
//
// The finishing steps work only on the heal-after-stitch edges (the edges
// that were free when the stitch attributes were attached), so that edges
// shared before the stitch are left alone.
//
// Older behaviour versions keep their steps switched as they were; the
// older whole forms of the core stitch (below 2140000) and of the stitch
// phases (below 2130000) are not kept, and those versions run the current
// form.

#include "platform/base/errors.hpp"

class BODY;
class ENTITY;
class ENTITY_LIST;

// The whole stitch in one API frame: any failing step rolls the body back to
// its state before the call. end_healing non-zero removes the healing
// attributes afterwards; merge_faces and its two flags steer the face merge;
// torus_sphere and heal_overlaps switch the loop and knife-edge repairs.
outcome api_zm_core_stitch(BODY*& body, int make_tedges, int end_healing, int merge_faces,
                           int merge_flag2, int merge_flag3, bool torus_sphere, bool heal_overlaps);
// The analyse, calculate, fix and repair phases in a nested trial frame: a
// stitch that leaves open chains of free edges is rolled back and the call
// still succeeds. Interrupts pass through.
outcome api_zm_stitch_auto(BODY* body, bool torus_sphere);
// The same, handing out the failure the trial frame dropped (success when
// the stitch was kept), so that a caller can tell a stitch that was undone
// from one that had nothing to do.
outcome api_zm_stitch_auto(BODY* body, bool torus_sphere, outcome* dropped);

// Success, or the kernel's API error 0 when the body's stitch aggregate
// wanted stitching and invalid unshared edges remain.
outcome zm_post_stitch_check(BODY* body);
// Clears `out` and fills it with the body's edges whose stitch attribute has
// heal_after_stitch set.
void zm_heal_after_stitch_edges(BODY* body, ENTITY_LIST& out);
// The tolerance of the finishing steps: twice the larger of the thread's
// stitch tolerance and the largest gap of a stitched edge, capped at 1.1,
// at least `base` and the kernel's tolmod maximum.
double zm_core_stitch_tolerance(BODY* body, double base);
// Marks, stitches, repairs and unmarks the body in one API frame of its own.
outcome zm_stitch_body(BODY* body);
// 1 when the entity is a BODY with at least one face.
int zm_is_body_with_faces(ENTITY* entity);
