#pragma once
// The measurements taken before a body is stitched or its geometry
// rebuilt.
//
// The stitch analysis finds the box of the input, derives from its diagonal
// the largest tolerance stitching may use, records it for the calling
// thread and classifies the input by what there is to stitch. The geometry
// analysis counts the bad and deviating edges, coedges and vertices of a
// body through their geometry-building attributes and sorts the bad shared
// edges by the tangency of their faces and the parameter lines around them.

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "platform/base/box.hpp"

class BODY;
class ENTITY_LIST;

// Analyses a list of faces and bodies for stitching: writes the results,
// the options' box diagonal and the calling thread's stitch tolerance.
// Does nothing when either record is missing. Every body of the list has
// its transform baked in first.
void ntq_analyze_stitch(ENTITY_LIST& entities, ntq_anal_stitch_results* results,
                        ntq_stitch_options* options);
// The box of the faces and the bodies with faces of the list, from their
// edges (the entity's own box when it has none); the unset box when there
// is nothing to measure.
void ntq_get_body_types_and_box(ENTITY_LIST& entities, QOR::box& box);
// The stitch tolerance the last stitch analysis on this thread recorded;
// -1.0 when none ran.
double ntq_get_stitch_tolerance();

// Counts a body's bad and deviating entities through their
// geometry-building attributes, which every edge, coedge and vertex must
// carry (the geometry-building aggregate's check attaches them). Edges and
// vertices that deviate lose their computed mark. `results` may be null.
void zm_analyze_geometry_for_body(BODY* body, ntq_anal_geometry_results* results);
