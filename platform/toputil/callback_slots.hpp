#pragma once
// The topology utilities' callback slots, for the healing component's
// functions of these names. Each starts null; the component fills them at
// its first start and never clears them. The utilities never call them
// themselves, because the component's functions behind them call the
// utilities' own operations of the same name.

#include "platform/base/errors.hpp"

class ENTITY;
class EDGE;
class VERTEX;

using fix_edge_group_fn = outcome (*)(ENTITY*, int&);
using make_tolerant_edge_fn = int (*)(EDGE*, double, int, int);
using make_tolerant_edges_and_vertices_fn = outcome (*)(ENTITY*, int&, int&, double, int, int);
using replace_vertex_direct_fn = outcome (*)(VERTEX*, VERTEX*);

extern fix_edge_group_fn fix_edge_group_v211_callback;
extern make_tolerant_edge_fn make_tolerant_edge_v211_callback;
extern make_tolerant_edges_and_vertices_fn make_tolerant_edges_and_vertices_v211_callback;
extern replace_vertex_direct_fn api_replace_vertex_direct_callback;
