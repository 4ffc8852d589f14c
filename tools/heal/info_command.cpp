/*
 * Reads each named file, counts, measures and checks its bodies, and writes one report per file as
 * text or as a line of JSON. The arguments are parsed in full before the first file is read. For
 * each path, examine gathers everything into a file_info, which one of the two writers then
 * prints, so a file that fails to read leaves nothing on the output. Such a failure is noted on
 * the error stream and in the exit status, and the next file follows. A failed measurement or
 * check only leaves its own value empty in the report.
 */
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/exchange/engine_measure.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/topology.hpp"
#include "tools/heal/commands.hpp"
#include "tools/heal/json_writer.hpp"
#include "tools/heal/progress.hpp"
#include "tools/heal/read_bodies_owner.hpp"
#include "tools/heal/summary_report.hpp"

namespace heal_cli {

const char* const info_help =
    "usage: heal info [--json] FILE...\n"
    "\n"
    "Reads each file and reports its bodies: the counts of bodies (solids and\n"
    "sheets), lumps, shells, faces, loops, coedges, edges and vertices; free\n"
    "edges (edges with one face; degenerate edges are counted among the edges\n"
    "but never as free); tolerant edges and vertices and the largest tolerance;\n"
    "the area and the volume; the entity checker's findings; and the time\n"
    "taken.\n"
    "Parts of a file that could not be read are listed as skipped; geometry\n"
    "that could not be converted is dropped from its entity and listed with\n"
    "its count and reason; what reading had to make for a model to exist\n"
    "(edge curves from pcurves, pcurves from edge curves) and the exchange\n"
    "engine's own translation messages are listed too. STEP and IGES files\n"
    "are read as the file gives them; a report says so when the exchange\n"
    "engine's shape processing mended the model instead (the option\n"
    "exchange_read_as_given off).\n"
    "\n"
    "Options:\n"
    "  --json       one JSON object per file on standard output, with the keys\n"
    "               file, format, bodies, solids, sheets, lumps, shells, faces,\n"
    "               loops, coedges, edges, degenerate_edges, vertices,\n"
    "               free_edges, tolerant_edges, tolerant_vertices,\n"
    "               max_tolerance, area, volume, check_errors, seconds,\n"
    "               skipped, dropped (objects with kind, count and reason),\n"
    "               made, engine_messages and mended_by_engine (true or false;\n"
    "               area and volume are null when the bodies cannot be\n"
    "               measured, check_errors when they cannot be checked)\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 when every file was read, 2 on bad usage or when a file\n"
    "could not be read (its error is written to standard error).\n";

namespace {

struct info_options {
    bool json = false;
    std::vector<std::string> files;
};

// What one file gave. An empty measure or check_errors means the value is unknown, which differs
// from zero; the error text beside it then says why.
struct file_info {
    exchange_read_report report;
    model_summary summary;
    std::optional<engine_measure> measure;
    std::string measure_error;
    // The entity checker's findings over all bodies.
    std::optional<int> check_errors;
    std::string check_error;
    double seconds = 0.0;
};

// Answers the exit status to stop with, or nothing to go on.
std::optional<int> parse(const arguments& args, info_options& options, std::ostream& out,
                         std::ostream& err) {
    // Set by "--", after which every argument is a file name, even one that starts with a dash.
    bool only_files = false;
    for (const std::string& a : args) {
        // Help ends the parsing at once, whatever files came before it. Arguments are taken in
        // order, so an unknown option further left is refused first.
        if (!only_files && (a == "-h" || a == "--help")) {
            out << info_help;
            return exit_ok;
        }
        if (!only_files && a == "--json") {
            options.json = true;
        } else if (!only_files && a == "--") {
            only_files = true;
        } else if (!only_files && a.size() > 1 && a[0] == '-') {
            err << "heal info: unknown option '" << a << "' (see heal info --help)\n";
            return exit_usage;
        } else {
            // A lone "-" also lands here, since the option test asks for more than one character.
            options.files.push_back(a);
        }
    }
    if (options.files.empty()) {
        err << "heal info: no file given (see heal info --help)\n";
        return exit_usage;
    }
    return std::nullopt;
}

// Each body is checked at the checker's default level; a body whose checks
// cannot run leaves the count unknown.
void check_bodies(const ENTITY_LIST& bodies, file_info& info) {
    // The sum is stored only when every body was checked, so a partial count is never reported as
    // the whole.
    int findings = 0;
    for (int i = 0; i < bodies.count(); ++i) {
        // The list may hold entities that are not bodies; they are passed over and add nothing to
        // the count.
        if (!is_BODY(bodies[i])) {
            continue;
        }
        CHECK_ENTITY checker(bodies[i]);
        const outcome result = checker.compute();
        if (!result.ok()) {
            info.check_error = result.message();
            return;
        }
        findings += checker.get_problem_count();
    }
    info.check_errors = findings;
}

// Takes two steps of the progress bar, one after reading and one after the rest. An error in
// reading is thrown on to info_command.
file_info examine(const std::string& path, progress_bar& progress) {
    const auto start = std::chrono::steady_clock::now();
    file_info info;
    read_bodies_owner model;
    // The report is filled during the read with what was skipped, dropped or made, and is printed
    // after the counts.
    model.add_all(read_bodies(path, &info.report));
    const ENTITY_LIST bodies = model.list();
    progress.advance();
    info.summary = summarize_bodies(bodies);
    // Bodies that cannot be measured do not spoil the file: the error is kept and the checker
    // still runs.
    try {
        // The engine's own checker is the tests' oracle; the report gives
        // ours (check_errors), so it is not run here.
        info.measure = measure_with_engine(bodies, {.engine_check = false});
    } catch (const obri_exception& e) {
        info.measure_error = e.what();
    }
    check_bodies(bodies, info);
    progress.advance();
    // The time covers reading, counting, measuring and checking, but not the writing of the
    // report.
    info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return info;
}

void write_json(const std::string& path, const file_info& info, std::ostream& out) {
    const model_summary& s = info.summary;
    // The fields go out in the order of the calls below. No call closes the object; that happens
    // when o goes out of scope.
    json_object o(out);
    o.field("file", path);
    o.field("format", std::string(exchange_format_name(info.report.format)));
    write_summary_fields(o, s);
    if (info.measure) {
        o.field("area", info.measure->area);
        o.field("volume", info.measure->volume);
    } else {
        // The key stays, with null as its value, so every object has the same keys and an unknown
        // area is not mistaken for 0.
        o.null_field("area");
        o.null_field("volume");
    }
    if (info.check_errors) {
        o.field("check_errors", *info.check_errors);
    } else {
        o.null_field("check_errors");
    }
    o.field("seconds", info.seconds);
    o.field("skipped", info.report.skipped);
    std::string dropped = "[";
    for (const exchange_dropped_geometry& d : info.report.dropped) {
        // The text starts as "[" with size 1, so the first object gets no comma and each later one
        // does. With nothing dropped the result is "[]".
        dropped += (dropped.size() > 1 ? ", " : "") + std::string("{\"kind\": ") +
                   json_string(d.kind) + ", \"count\": " + std::to_string(d.count) +
                   ", \"reason\": " + json_string(d.reason) + "}";
    }
    o.raw_field("dropped", dropped + "]");
    o.field("made", info.report.made);
    o.field("engine_messages", info.report.engine_messages);
    // Written raw to give a JSON true or false and not a quoted string.
    o.raw_field("mended_by_engine", info.report.mended_by_engine ? "true" : "false");
}

// Labels are indented by two and padded to ten characters, so that the values start in one column;
// keep that width for a new line.
void write_human(const std::string& path, const file_info& info, std::ostream& out) {
    const model_summary& s = info.summary;
    out << path << " (" << exchange_format_name(info.report.format) << ")\n";
    if (info.report.mended_by_engine) {
        out << "  reading   mended by the exchange engine's shape processing, not the file as "
               "given\n";
    }
    write_summary_lines(out, s);
    if (info.measure) {
        out << "  area      " << number(info.measure->area) << "\n";
        out << "  volume    " << number(info.measure->volume) << "\n";
    } else {
        out << "  area and volume not available: " << info.measure_error << "\n";
    }
    if (info.check_errors) {
        // Gives "1 finding", but "0 findings" and "2 findings".
        out << "  checker   " << *info.check_errors << " finding"
            << (*info.check_errors == 1 ? "" : "s") << "\n";
    } else {
        out << "  checker   not available: " << info.check_error << "\n";
    }
    for (const std::string& line : info.report.skipped) {
        out << "  skipped   " << line << "\n";
    }
    for (const exchange_dropped_geometry& d : info.report.dropped) {
        out << "  dropped   " << d.count << " " << d.kind << (d.count == 1 ? "" : "s") << ": "
            << d.reason << "\n";
    }
    for (const std::string& line : info.report.made) {
        out << "  made      " << line << "\n";
    }
    for (const std::string& line : info.report.engine_messages) {
        out << "  engine    " << line << "\n";
    }
    out << "  time      " << number(info.seconds) << " s\n";
}

}  // namespace

int info_command(const arguments& args, std::ostream& out, std::ostream& err) {
    info_options options;
    // The test is whether a status is present, not its value: help answers 0 and still stops here.
    if (const std::optional<int> stop = parse(args, options, out, err)) {
        return *stop;
    }
    int status = exit_ok;
    // Two steps for each file, as examine takes them: three files make six.
    progress_bar progress("heal info", 2 * static_cast<int>(options.files.size()));
    for (const std::string& path : options.files) {
        // The try stands inside the loop so that one bad file does not keep the others from being
        // read.
        try {
            const file_info info = examine(path, progress);
            if (options.json) {
                write_json(path, info, out);
            } else {
                write_human(path, info, out);
            }
        } catch (const obri_exception& e) {
            err << "heal info: " << e.what() << "\n";
            // Nothing sets this back, so one failure decides the exit status however many files
            // succeed after it.
            status = exit_usage;
            // The failed read took neither of its file's two steps; both are made up here so that
            // the bar still reaches its end.
            progress.advance();
            progress.advance();
        }
    }
    return status;
}

}  // namespace heal_cli
