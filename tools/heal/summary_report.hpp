#pragma once
// The topology counts of a model as `heal info` and `heal stitch` report
// them: the same keys in JSON, the same lines for people.

#include <ostream>
#include <string>

#include "platform/exchange/model_summary.hpp"
#include "tools/heal/json_writer.hpp"

namespace heal_cli {

// bodies, solids, sheets, lumps, shells, faces, loops, coedges, edges,
// degenerate_edges, vertices, free_edges, tolerant_edges, tolerant_vertices
// and max_tolerance, in that order.
void write_summary_fields(json_object& o, const model_summary& s);
// The same fields as one JSON object, without a line end.
std::string summary_json(const model_summary& s);
// The counts as indented lines.
void write_summary_lines(std::ostream& out, const model_summary& s);

// A number for people: six significant digits.
std::string number(double v);

}  // namespace heal_cli
