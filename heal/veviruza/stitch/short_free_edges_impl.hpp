#pragma once
// What the short-free-edge tests and edits share.

#include "platform/base/vector_types.hpp"

class EDGE;
class curve;

// The angle, in radians, beyond which a neighbour no longer continues a
// short edge; compared with the sine of the angle between them.
inline constexpr double zm_quarter_turn = 0.7853981633974483;

// The direction of the edge's curve at p, as the edge's first coedge runs:
// negated when exactly one of the edge's and the coedge's senses is
// reversed.
QOR::vector zm_coedge_direction(EDGE* edge, const curve& c, const QOR::position& p);
