/*
 * Runs the stitch command from its arguments to its exit status. The bodies of all files are read
 * into one owner, counted and stitched together, and the stitched body is counted again and
 * written only if the result counts as a success. What the stages find collects in one
 * stitch_report, printed at the end as JSON or as text. Local objects hold the interrupt handler,
 * the healing component and the bodies, and are undone in reverse order of their creation, so that
 * order matters.
 */
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "heal/veviruza/SDK/trv_heal_stitch.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/heal_api/heal_stitcher.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/topology.hpp"
#include "tools/heal/commands.hpp"
#include "tools/heal/json_writer.hpp"
#include "tools/heal/progress.hpp"
#include "tools/heal/read_bodies_owner.hpp"
#include "tools/heal/summary_report.hpp"

namespace heal_cli {

// The result words and JSON keys repeat those in result_name and write_json, so a change there
// needs one here too.
const char* const stitch_help =
    "usage: heal stitch FILE... -o OUT [--tol T] [--json]\n"
    "\n"
    "Stitches the faces of the files into shells and solids: free edges that\n"
    "match within the tolerance become shared edges. The bodies of all files\n"
    "are stitched together as one model, and the stitched body is written to\n"
    "OUT in the format its extension names (.step, .stp, .iges, .igs, .brep or\n"
    ".vzm).\n"
    "The report gives the result (solid, sheet, already_stitched,\n"
    "did_nothing, failed, lump_lump_intersection, interrupted), the counts\n"
    "before and after the stitch (the keys of `heal info`), the free edges\n"
    "left with their best partner and the gap to it, and the times.\n"
    "\n"
    "Options:\n"
    "  -o OUT       the file to write (required)\n"
    "  --tol T      the largest gap to close, in model units (default: the\n"
    "               stitcher's own maximum)\n"
    "  --json       one JSON object on standard output, with the keys files,\n"
    "               output, tolerance (as given, -1 for the stitcher's own),\n"
    "               result, stitch_tolerance (the largest the stitch tried),\n"
    "               written, before and after (each an object of the\n"
    "               `heal info` counts), unstitched_edges (a list of objects\n"
    "               edge, partner and gap: each edge an object with start and\n"
    "               end points, the partner the nearest match within ten\n"
    "               times stitch_tolerance, null with gap -1 when there is\n"
    "               none), seconds (the whole run) and stitch_seconds (the\n"
    "               stitch alone, after reading and before writing)\n"
    "  -h, --help   show this help\n"
    "\n"
    "Ctrl-C stops the stitch at its next step and leaves the model as it was\n"
    "read (the result is then interrupted).\n"
    "\n"
    "Exit status: 0 when the stitch ran (solid, sheet or already stitched)\n"
    "and OUT was written; 1 when it failed, was interrupted, paired nothing,\n"
    "found intersecting lumps or refused a body (OUT is then not written);\n"
    "2 on bad usage or when a file could not be read or written.\n";

namespace {

// Covers more than a failed stitch: the healing component not starting and an interrupt while
// reading end with it too.
constexpr int exit_stitch_failed = 1;

struct stitch_options {
    bool json = false;
    std::vector<std::string> files;
    std::string output;
    // Negative: the stitcher chooses.
    double tolerance = -1.0;
};

struct edge_ends {
    QOR::position start;
    QOR::position end;
};

// Holds end points instead of edge pointers, because the report is printed after the stitcher is
// gone.
struct unstitched_edge {
    edge_ends edge;
    std::optional<edge_ends> partner;
    double gap = -1.0;
};

// Filled stage by stage. A run that stops while parsing or reading returns before it is printed.
struct stitch_report {
    model_summary before;
    model_summary after;
    TRV_HEAL_STITCH::stitch_result result = TRV_HEAL_STITCH::stitch_result_none;
    // The largest tolerance the stitch tried; -1 when it did not run.
    double stitch_tolerance = -1.0;
    std::vector<unstitched_edge> unstitched;
    bool written = false;
    double seconds = 0.0;
    double stitch_seconds = 0.0;
};

// With no default case a compiler can warn about a result without a name. A value outside the list
// is reported as "none".
const char* result_name(TRV_HEAL_STITCH::stitch_result result) {
    switch (result) {
        case TRV_HEAL_STITCH::stitch_result_already_stitched:
            return "already_stitched";
        case TRV_HEAL_STITCH::stitch_result_solid:
            return "solid";
        case TRV_HEAL_STITCH::stitch_result_sheet:
            return "sheet";
        case TRV_HEAL_STITCH::stitch_result_did_nothing:
            return "did_nothing";
        case TRV_HEAL_STITCH::stitch_result_failed:
            return "failed";
        case TRV_HEAL_STITCH::stitch_result_lump_lump_intersection:
            return "lump_lump_intersection";
        case TRV_HEAL_STITCH::stitch_result_interrupted:
            return "interrupted";
        case TRV_HEAL_STITCH::stitch_result_none:
            break;
    }
    return "none";
}

// Decides both the exit status and whether the output is written. An already stitched model counts
// as a success and is still written, while did_nothing does not.
bool stitch_ran(TRV_HEAL_STITCH::stitch_result result) {
    return result == TRV_HEAL_STITCH::stitch_result_solid ||
           result == TRV_HEAL_STITCH::stitch_result_sheet ||
           result == TRV_HEAL_STITCH::stitch_result_already_stitched;
}

// The answer is never empty, so parse can return it directly to stop the command.
std::optional<int> usage_error(std::ostream& err, const std::string& message) {
    err << "heal stitch: " << message << " (see heal stitch --help)\n";
    return exit_usage;
}

std::optional<double> parse_tolerance(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: for "0.01mm" strtod stops at the m, and the text is
    // refused. Writing the test as !(value > 0.0) refuses NaN along with zero and negatives, and
    // HUGE_VAL catches "inf" and overflow such as "1e999".
    if (text.empty() || end != text.c_str() + text.size() || !(value > 0.0) || value == HUGE_VAL) {
        return std::nullopt;
    }
    return value;
}

// Answers the exit status to stop with, or nothing to go on.
std::optional<int> parse(const arguments& args, stitch_options& options, std::ostream& out,
                         std::ostream& err) {
    // Set by "--": what follows is taken as file names, even when it starts with a dash.
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (only_files) {
            options.files.push_back(a);
        } else if (a == "-h" || a == "--help") {
            out << stitch_help;
            // Help ends the parse at once, so later arguments are not looked at and missing files
            // are no error.
            return exit_ok;
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "--") {
            only_files = true;
        } else if (a == "-o" || a == "--tol") {
            if (i + 1 == args.size()) {
                return usage_error(err, a + " needs a value");
            }
            // The next argument is the value whatever it looks like: "-o --json" makes --json the
            // output name and does not set the flag. When an option is repeated, the last value
            // stands.
            const std::string& value = args[++i];
            if (a == "-o") {
                options.output = value;
            } else if (const std::optional<double> tol = parse_tolerance(value)) {
                options.tolerance = *tol;
            } else {
                return usage_error(err, "--tol needs a positive number, not '" + value + "'");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error(err, "unknown option '" + a + "'");
        } else {
            // A lone "-" also ends up here and is taken as a file name.
            options.files.push_back(a);
        }
    }
    if (options.files.empty()) {
        return usage_error(err, "no file given");
    }
    if (options.output.empty()) {
        return usage_error(err, "no output file given (-o OUT)");
    }
    // Only the exception matters, the format itself is dropped. An output name that is refused
    // ends the command here, before time goes into reading and stitching.
    try {
        exchange_format_of(options.output);
    } catch (const obri_exception& e) {
        return usage_error(err, e.what());
    }
    return std::nullopt;
}

// The component started for the command's run.
class healing_session {
  public:
    // Only a return of 1 counts as started. Such a failure is merely recorded, so the caller has
    // to ask started() before it reads or stitches.
    healing_session() : started_(initialize_healing() == 1) {}
    ~healing_session() { terminate_healing(); }
    bool started() const { return started_; }
    healing_session(const healing_session&) = delete;
    healing_session& operator=(const healing_session&) = delete;

  private:
    bool started_;
};

// While the command runs, Ctrl-C (SIGINT) asks the stitch to stop at its
// next poll for interrupts: the stitch then rolls the body back and the
// command ends with the result "interrupted". The request belongs to the
// thread that stitches, so a signal that lands on another thread is passed
// on to it.
class interrupt_on_sigint {
  public:
    interrupt_on_sigint() {
        // Set before the handler is installed, because the handler compares against it from the
        // first signal on.
        stitching_thread() = pthread_self();
        // Touches the thread's interrupt state, so that the handler finds
        // it made.
        clear_sdk_interrupt_request();
        // The braces zero the flags. Without SA_RESETHAND the handler stays in place for a second
        // Ctrl-C.
        struct sigaction action {};
        action.sa_handler = &on_sigint;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~interrupt_on_sigint() {
        // The old action comes back first and the request is cleared after it. The other way
        // round, a signal between the two steps would leave a request pending for later work on
        // this thread.
        sigaction(SIGINT, &previous_, nullptr);
        clear_sdk_interrupt_request();
    }
    interrupt_on_sigint(const interrupt_on_sigint&) = delete;
    interrupt_on_sigint& operator=(const interrupt_on_sigint&) = delete;

  private:
    // Static because a signal handler gets no object to work on. All instances share it, so only
    // one may be alive at a time.
    static pthread_t& stitching_thread() {
        static pthread_t thread;
        return thread;
    }
    static void on_sigint(int) {
        // The system may deliver Ctrl-C to another thread, such as the one that draws the progress
        // bar. That thread sends the signal on, and the handler runs again on the stitching
        // thread, this time taking the first branch.
        if (pthread_equal(pthread_self(), stitching_thread()) != 0) {
            request_sdk_interrupt();
        } else {
            pthread_kill(stitching_thread(), SIGINT);
        }
    }

    struct sigaction previous_ {};
};

edge_ends ends_of(const EDGE* edge) {
    return {edge->start_pos(), edge->end_pos()};
}

std::vector<unstitched_edge> unstitched_edges(TRV_HEAL_STITCH& stitcher, double tol) {
    QOR::qor_array<TRV_HEAL_STITCH::unstitched_edge_pair> pairs;
    std::vector<unstitched_edge> edges;
    // A query that fails yields an empty list. The result and the exit status do not depend on it.
    if (!stitcher.get_unstitched_edges(tol, pairs).ok()) {
        return edges;
    }
    for (const TRV_HEAL_STITCH::unstitched_edge_pair& p : pairs) {
        // The first edge of a pair must exist, as it is read unchecked. The second may be null,
        // and the partner then stays empty while the gap is taken over as given.
        unstitched_edge e{ends_of(p.edge1()), std::nullopt, p.gap()};
        if (p.edge2() != nullptr) {
            e.partner = ends_of(p.edge2());
        }
        edges.push_back(e);
    }
    return edges;
}

// The largest tolerance the stitch tried: the stitch aggregate's maximum,
// the stitcher's own tolerance when it is larger.
double tried_tolerance(TRV_HEAL_STITCH& stitcher) {
    double tol = stitcher.get_stitching_tolerance();
    // Without a body or an aggregate on it, the stitcher's own tolerance is the answer. With 0.001
    // there and 0.01 in the aggregate, the answer is 0.01.
    if (BODY* body = stitcher.get_internal()->get_body_to_be_stitched()) {
        if (const ATTRIB_ZM_AGGR_STITCH* aggregate = find_aggr_stitch(body)) {
            tol = std::max(tol, aggregate->max_tol());
        }
    }
    return tol;
}

// Stitches the bodies; answers the stitched body (null when there is none).
BODY* stitch(const std::vector<BODY*>& bodies, const stitch_options& options,
             stitch_report& report) {
    TRV_HEAL_STITCH stitcher(bodies.size(), bodies.data(), options.tolerance);
    report.result = stitcher.do_stitch();
    // Taken after the stitch has run and before the partner search, which depends on it: 0.01
    // tried means partners are sought up to 0.1.
    report.stitch_tolerance = tried_tolerance(stitcher);
    try {
        // Partners are looked for a decade beyond the tolerance tried, so
        // that the report shows how far each open edge missed.
        report.unstitched = unstitched_edges(stitcher, 10.0 * report.stitch_tolerance);
    } catch (const obri_exception&) {
        // Interrupted while looking for partners: the stitch itself stands.
        report.unstitched.clear();
    }
    // The stitcher is destroyed on return, while the command goes on to count and write this body.
    return stitcher.get_stitch_result();
}

// Clock cannot be deduced from its nested time_point, so the caller names it, as in
// seconds_since<clock>(start).
template <class Clock>
double seconds_since(typename Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string point_json(const QOR::position& p) {
    std::ostringstream text;
    // The default of six digits would turn 1234.5678 into 1234.57; seventeen keep the exact
    // double.
    text.precision(17);
    text << '[' << p.x() << ", " << p.y() << ", " << p.z() << ']';
    return text.str();
}

std::string ends_json(const edge_ends& e) {
    return "{\"start\": " + point_json(e.start) + ", \"end\": " + point_json(e.end) + "}";
}

std::string unstitched_json(const std::vector<unstitched_edge>& edges) {
    std::string json = "[";
    for (const unstitched_edge& e : edges) {
        std::ostringstream gap;
        gap.precision(17);
        gap << e.gap;
        // The text starts as "[", so a size above 1 means an element is already there and a comma
        // is due. No edges give "[]". The std::string is needed because two plain character
        // pointers cannot be added.
        json += (json.size() > 1 ? ", " : "") + std::string("{\"edge\": ") + ends_json(e.edge) +
                ", \"partner\": " + (e.partner ? ends_json(*e.partner) : "null") +
                ", \"gap\": " + gap.str() + "}";
    }
    return json + "]";
}

// The closing brace and line end are written when o goes out of scope at the end of the function.
void write_json(const stitch_options& options, const stitch_report& report, std::ostream& out) {
    json_object o(out);
    o.field("files", options.files);
    o.field("output", options.output);
    o.field("tolerance", options.tolerance);
    o.field("result", std::string(result_name(report.result)));
    o.field("stitch_tolerance", report.stitch_tolerance);
    // A bool given to field would pick the int overload and come out as 1 or 0.
    o.raw_field("written", report.written ? "true" : "false");
    // These values are JSON already; field would quote and escape them as strings.
    o.raw_field("before", summary_json(report.before));
    o.raw_field("after", summary_json(report.after));
    o.raw_field("unstitched_edges", unstitched_json(report.unstitched));
    o.field("seconds", report.seconds);
    o.field("stitch_seconds", report.stitch_seconds);
}

std::string point_text(const QOR::position& p) {
    return "(" + number(p.x()) + ", " + number(p.y()) + ", " + number(p.z()) + ")";
}

std::string ends_text(const edge_ends& e) {
    return point_text(e.start) + " to " + point_text(e.end);
}

void write_human(const stitch_options& options, const stitch_report& report, std::ostream& out) {
    // A long list helps nobody on a terminal; --json gives all of it.
    constexpr std::size_t shown_edges = 20;
    out << "stitch: " << result_name(report.result) << " (tolerance up to "
        << number(report.stitch_tolerance) << ")\n";
    out << "before\n";
    write_summary_lines(out, report.before);
    out << "after\n";
    write_summary_lines(out, report.after);
    out << "unstitched edges: " << report.unstitched.size() << "\n";
    // Of 25 edges the first 20 are listed, followed by "... and 5 more".
    for (std::size_t i = 0; i < report.unstitched.size() && i < shown_edges; ++i) {
        const unstitched_edge& e = report.unstitched[i];
        out << "  " << ends_text(e.edge);
        if (e.partner) {
            out << ", best partner " << ends_text(*e.partner) << " at gap " << number(e.gap);
        } else {
            out << ", no partner";
        }
        out << "\n";
    }
    // This check also keeps the unsigned subtraction from wrapping round when fewer edges are
    // left.
    if (report.unstitched.size() > shown_edges) {
        out << "  ... and " << report.unstitched.size() - shown_edges << " more (see --json)\n";
    }
    out << (report.written ? "written to " : "not written: ") << options.output << "\n";
    out << "time " << number(report.seconds) << " s (stitch " << number(report.stitch_seconds)
        << " s)\n";
}

}  // namespace

int stitch_command(const arguments& args, std::ostream& out, std::ostream& err) {
    using clock = std::chrono::steady_clock;
    // Taken before parsing, so that seconds covers the whole run.
    const auto start = clock::now();
    stitch_options options;
    // Tests whether there is a status, not its value: help stops the command with exit_ok.
    if (const std::optional<int> stop = parse(args, options, out, err)) {
        return *stop;
    }
    // Installed first and therefore removed last, so the handler covers reading, stitching,
    // writing and the clean-up of everything declared below.
    const interrupt_on_sigint interrupts;
    const healing_session session;
    if (!session.started()) {
        err << "heal stitch: the healing component could not start\n";
        return exit_stitch_failed;
    }
    // One step per file, one for the stitch and one for the writing: three files make five steps.
    progress_bar progress("heal stitch", static_cast<int>(options.files.size()) + 2);
    // Declared after the session, so the bodies are deleted while the healing component is still
    // up, on the early returns too.
    read_bodies_owner owner;
    stitch_report report;
    try {
        for (const std::string& path : options.files) {
            // Bodies go to the owner file by file, so when a later file fails, those already read
            // are still deleted.
            owner.add_all(read_bodies(path));
            progress.advance();
        }
    } catch (const obri_exception& e) {
        err << "heal stitch: " << e.what() << "\n";
        // An interrupt while reading gives the same status as an interrupted stitch; other read
        // errors give exit_usage.
        return is_interrupt_error(e.error_number()) ? exit_stitch_failed : exit_usage;
    }
    // Counted now because the stitch changes these bodies and may delete some, while the owner's
    // plain pointers stay as they were.
    report.before = summarize_bodies(owner.list());

    const auto stitch_start = clock::now();
    BODY* result = stitch(owner.bodies(), options, report);
    // Includes the search for partners, which stitch does after the stitch proper.
    report.stitch_seconds = seconds_since<clock>(stitch_start);
    progress.advance();
    ENTITY_LIST stitched;
    stitched.add(result);
    report.after = summarize_bodies(stitched);

    int status = stitch_ran(report.result) ? exit_ok : exit_stitch_failed;
    if (status == exit_ok) {
        try {
            write_bodies(stitched, options.output);
            report.written = true;
        } catch (const obri_exception& e) {
            err << "heal stitch: " << e.what() << "\n";
            // Replaces the success status. The written flag stays false, so the report says the
            // file was not written.
            status = exit_usage;
        }
    }
    // Counted even when nothing was written, so that the steps add up to the total.
    progress.advance();
    report.seconds = seconds_since<clock>(start);
    if (options.json) {
        write_json(options, report, out);
    } else {
        write_human(options, report, out);
    }
    // A failed write does not come here: it has exit_usage and has printed its own message.
    if (status == exit_stitch_failed) {
        err << "heal stitch: the stitch ended " << result_name(report.result)
            << "; nothing written\n";
    }
    return status;
}

}  // namespace heal_cli
