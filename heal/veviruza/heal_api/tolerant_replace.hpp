#pragma once
// Before a stitch analysis the free tolerant edges and vertices of a body
// are made exact again, so that the stitch compares exact geometry; tolerant
// entities that are already joined stay as they are.

class BODY;

// Replaces every unshared TEDGE by an exact EDGE over the same parameter
// range, and every TVERTEX that has an unshared edge by an exact VERTEX.
void zm_replace_unshared_tolerant_ents(BODY* body);
