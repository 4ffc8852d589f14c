#pragma once
// Data exchange: STEP, IGES, BREP and our model format in and out.
//
// The format is chosen by the file's extension (case ignored): .stp, .step
// and .p21 are STEP; .igs and .iges are IGES; .brep and .brp are
// BREP; .vzm is our own model format, saved and restored by the kernel.
//
// How a file becomes bodies, so that a translated model arrives the way the
// healing component expects it:
// - Every solid of the file becomes one solid body: one lump holding the
//   solid's shells, faces single-sided.
// - Every shell outside a solid becomes one sheet body: one lump, one shell,
//   faces double-sided with both sides outside.
// - Faces that lie in no shell are gathered into one sheet body with one lump
//   and one shell that holds them all unjoined: the stitcher takes such a
//   body in whole and matches its free edges through a face range tree,
//   where one body per face would be compared pairwise.
// - Wires and edges outside faces become one wire body.
// - Faces, loops, coedges, edges and vertices are kept one for one: an edge
//   or vertex the file shares between faces of one body is shared (a body
//   owns its topology, so what the file shares between solids or shells is
//   copied into each body and the report counts the copies), seams keep their two
//   coedges on one edge, degenerate edges (no 3-D curve) stay as edges
//   without a curve on one vertex.
// - Surfaces and curves keep their kinds: planes, cylinders and cones,
//   spheres and tori stay analytic; lines, circles and ellipses stay
//   straight and ellipse curves; B-splines stay splines. Kinds we do not
//   have (extrusions, revolutions, offsets, Bezier patches, conics other
//   than ellipses) become splines with the same parametrisation.
// - Pcurves are kept wherever the file has them, in the edge's parameter: a
//   pcurve the file gives over a range of its own is mapped linearly onto
//   the edge's range. None is made where the file has none (the engine
//   leaves out those of edges on planes).
// - Loops run end to end whatever order the file lists their edges in. An
//   internal or external edge of a face (one it lies on both sides of, or
//   on neither) becomes a slit: two coedges, out along the edge and back,
//   so that it bounds nothing; it is written back as such a pair.
// - An edge or vertex whose tolerance is above resabs becomes a TEDGE or
//   TVERTEX with that tolerance.
// - Lengths are millimetres unless the file names another unit, which is
//   then converted to millimetres.
// - Writing does the reverse: a lump of single-sided faces becomes a solid,
//   every other shell a shell (loose faces too: STEP has no loose faces),
//   wires become wires. A BREP file gives a shell of unjoined faces back as
//   the one sheet body it was, and so does a STEP file read as given; the
//   engine's shape processing splits a shell into its connected pieces, so
//   that, with it, loose faces written to STEP come back one sheet body each.
//
// - STEP and IGES are read without the engine's shape processing: what the
//   file holds comes in as it is (orientation, vertex merging, face
//   splitting and tolerances are the healer's to mend). The option
//   "exchange_read_as_given" (1 by default) set to 0 lets the engine mend
//   the model as it is read, for measuring the healer against that mending.
//
// Errors are kernel errors of the module "exchange/files"
// (exchange_errors.hpp); each message names the file and the reason. A file
// that reads only in part answers what it could read, and the report says
// what was skipped or dropped. Malformed geometry never refuses a file: a
// surface, curve or pcurve that cannot be converted is dropped from its
// entity and reported.
//
// A damaged STEP, IGES or BREP file cannot crash or hang the caller: the
// read runs in a child process and hands its bodies back, so the caller gets
// all of them or an error (ENGINE_FAILURE saying the reader failed hard, and
// at which step; READ_TIME_LIMIT past the deadline; the kernel's interrupt
// error on an interrupt request). The deadline is exchange_read_time_limit
// seconds (20; 0 for none) plus exchange_read_time_per_mb (10) for each
// megabyte of the file; exchange_read_in_child 0 reads in the calling
// process, unguarded.

#include <string>
#include <vector>

#include "platform/kernel/entity_list.hpp"

enum class exchange_format { step, iges, brep, model };

// The format named by the extension; raises UNKNOWN_FORMAT.
exchange_format exchange_format_of(const std::string& path);
const char* exchange_format_name(exchange_format format);

// Geometry of one kind that could not be converted, for one reason: it is
// dropped from its entities, which stay without it (a face without its
// surface, an edge without its curve, a coedge without its pcurve) for the
// healer to rebuild.
struct exchange_dropped_geometry {
    std::string kind;    // "surface", "curve" or "pcurve"
    std::string reason;  // the conversion's error
    int count = 0;
};

// What a read found besides its bodies.
struct exchange_read_report {
    std::string file;
    exchange_format format = exchange_format::model;
    // One line per part of the file that could not be converted, saying what
    // and why.
    std::vector<std::string> skipped;
    // Geometry dropped from its entity, one entry per kind and reason.
    std::vector<exchange_dropped_geometry> dropped;
    // What reading had to make for a model to exist at all (an edge curve
    // built from its pcurves, a pcurve projected from its edge curve, where
    // the file gives none; an edge's tolerance raised to the fit of such a
    // projection where the fit could not reach it), one line each with its
    // count.
    std::vector<std::string> made;
    // The STEP or IGES translation's own warnings and failures, one line
    // each with its count; among them what the translation itself does to
    // make a shape and cannot be kept from doing (vertices at one point
    // joined, a closed edge given one vertex).
    std::vector<std::string> engine_messages;
    // Whether the exchange engine's shape processing mended the model as it
    // was read (STEP and IGES with "exchange_read_as_given" off): the bodies
    // are then the engine's mending of the file, not the file's own model.
    bool mended_by_engine = false;
    // Sheet bodies made to hold faces that lay in no shell (0 or 1).
    int loose_face_bodies = 0;
    // Faces, edges and vertices the file shares between bodies: each body
    // gets its own copy, and these count the copies beyond the first.
    int copied_faces = 0;
    int copied_edges = 0;
    int copied_vertices = 0;
    // Vertices that lie on no edge; our model has no place for them.
    int unread_vertices = 0;
};

// Reads every body of the file, in file order.
ENTITY_LIST read_bodies(const std::string& path, exchange_read_report* report = nullptr);

// Writes the bodies of the list to the file, in the format of its extension.
void write_bodies(const ENTITY_LIST& bodies, const std::string& path);
