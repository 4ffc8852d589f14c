#pragma once
// The exchange engine's own reading of a STEP or IGES file as the file
// gives it: without the shape processing its transfer runs by default,
// whose mending the manifest's counts include.

#include <string>

namespace corpus {

// Counted as the manifest counts: every edge (degenerate ones too), free
// edges those of one face.
struct raw_read_counts {
    int faces = 0;
    int edges = 0;
    int vertices = 0;
    int free_edges = 0;
    int solids = 0;
    int shells = 0;
};

raw_read_counts engine_raw_read(const std::string& path);

}  // namespace corpus
