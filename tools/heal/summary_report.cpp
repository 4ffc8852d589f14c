/*
 * Formats the counts of a model summary for programs and for people. The JSON fields go into an
 * object the caller has opened, so they can share it with other keys, and summary_json wraps the
 * same fields in an object of its own.
 */
#include "tools/heal/summary_report.hpp"

#include <cstdio>
#include <sstream>

namespace heal_cli {

void write_summary_fields(json_object& o, const model_summary& s) {
    o.field("bodies", s.bodies);
    o.field("solids", s.solids);
    o.field("sheets", s.sheets);
    o.field("lumps", s.lumps);
    o.field("shells", s.shells);
    o.field("faces", s.faces);
    o.field("loops", s.loops);
    o.field("coedges", s.coedges);
    o.field("edges", s.edges);
    o.field("degenerate_edges", s.degenerate_edges);
    o.field("vertices", s.vertices);
    o.field("free_edges", s.free_edges);
    o.field("tolerant_edges", s.tolerant_edges);
    o.field("tolerant_vertices", s.tolerant_vertices);
    o.field("max_tolerance", s.max_tolerance);
}

std::string summary_json(const model_summary& s) {
    std::ostringstream text;
    {
        // The inner block ends the object before the text is read; its destructor writes the
        // closing brace.
        json_object o(text);
        write_summary_fields(o, s);
    }
    std::string json = text.str();
    // Drops the line end that follows the brace, so the text can be nested as a value.
    json.pop_back();
    return json;
}

std::string number(double v) {
    char text[32];
    // Gives 0.001 as "0.001" and 1234567 as "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

void write_summary_lines(std::ostream& out, const model_summary& s) {
    out << "  bodies    " << s.bodies << " (" << s.solids << " solid, " << s.sheets << " sheet)\n";
    out << "  lumps     " << s.lumps << "   shells " << s.shells << "\n";
    out << "  faces     " << s.faces << "   loops " << s.loops << "   coedges " << s.coedges
        << "\n";
    out << "  edges     " << s.edges << " (" << s.degenerate_edges << " degenerate, "
        << s.free_edges << " free, " << s.tolerant_edges << " tolerant)\n";
    out << "  vertices  " << s.vertices << " (" << s.tolerant_vertices << " tolerant)\n";
    out << "  max tolerance " << number(s.max_tolerance) << "\n";
}

}  // namespace heal_cli
