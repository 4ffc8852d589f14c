#pragma once
// What the edge edit files share among themselves.

class EDGE;
class VERTEX;

// Raises UNACCEPTABLE_MODEL unless zm_absorb_edge_at_vertex (e, e2, v) can
// splice the two edges' coedges at v; changes nothing.
void zm_raise_unless_absorbable(EDGE* e, EDGE* e2, VERTEX* v);

// The new curve entity's allocation tag of these files.
inline constexpr const char* geom_utl_source_file = "heal/veviruza/stitch/geom_utl";
