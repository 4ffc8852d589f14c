#pragma once
// What the edge edit files share among themselves.

class EDGE;
class VERTEX;
class curve;

// Raises UNACCEPTABLE_MODEL unless zm_absorb_edge_at_vertex (e, e2, v) can
// splice the two edges' coedges at v; changes nothing.
void zm_raise_unless_absorbable(EDGE* e, EDGE* e2, VERTEX* v);

// The value of the edge's current curve; null without one.
const curve* zm_edge_curve_value(EDGE* e);

// The movement tolerance of the edge alone from its geometry-building
// attribute; `without_attribute` when it has none.
double zm_edge_movement_tolerance(EDGE* e, double without_attribute);

// The new curve entity's allocation tag of these files.
inline constexpr const char* geom_utl_source_file = "heal/veviruza/stitch/geom_utl";
