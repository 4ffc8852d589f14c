#pragma once
// Counts of a model's topology, as `heal info` reports them and the corpus
// tests compare them.
//
// Conventions: a solid body is one whose faces are all single-sided, a sheet
// body one with a double-sided face; a body of wires alone is neither. An
// edge is free when it has one coedge in a face (wire coedges do not count);
// a degenerate edge (one without a curve) is counted among the
// edges and in degenerate_edges, never as free. A seam has two coedges on one
// face and is not free.

#include "platform/kernel/entity_list.hpp"

struct model_summary {
    int bodies = 0;
    int solids = 0;
    int sheets = 0;
    int lumps = 0;
    int shells = 0;
    int faces = 0;
    int loops = 0;
    int coedges = 0;
    int edges = 0;
    int degenerate_edges = 0;
    int vertices = 0;
    int free_edges = 0;
    int tolerant_edges = 0;
    int tolerant_vertices = 0;
    // The largest tolerance of a tolerant edge or vertex, 0 when none.
    double max_tolerance = 0.0;
};

model_summary summarize_bodies(const ENTITY_LIST& bodies);
