/*
 * Runs the checks over an entity and the faces, loops, edges and vertices it holds, and keeps what
 * they find. compute clears the old findings, collects the topology, then passes each check
 * through run_check, which turns a raise into a finding. Checks write through a finding_sink into
 * problems_, whose CKEN objects the checker owns and deletes. A table maps finding ids to check
 * statuses and is searched in both directions.
 */
#include "platform/intersect/entity_checker.hpp"

#include <cmath>
#include <sstream>
#include <utility>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/internal/entity_checks_impl.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// Both lookups stop at the first match, so an id or a status may stand in one row only.
struct ckid_status {
    CKID id;
    check_status status;
};

// The fixed map from finding ids to check statuses.
constexpr ckid_status ckid_statuses[] = {
    {CKID_close_knots, check_close_knots},
    {CKID_coincident_ctrlpts, check_coincident_ctrlpts},
    {CKID_curve_self_intersects, check_self_intersects},
    {CKID_surface_degenerate, check_surface_degenerate},
    {CKID_surface_self_intersects, check_surface_self_intersects},
    {CKID_bad_range, check_bad_range},
    {CKID_bad_closure, check_bad_closure},
    {CKID_no_spline_data, check_no_spline_data},
    {CKID_irregular, check_irregular},
    {CKID_not_g1, check_not_g1},
    {CKID_bad_par_intcurve, check_bad_par_intcurve},
    {CKID_knot_mult_too_high, check_knot_mult_too_high},
    {CKID_bad_degree, check_bad_degree},
    {CKID_too_few_ctrlpts, check_too_few_ctrlpts},
    {CKID_not_c1, check_not_c1},
    {CKID_short_end_leg, check_short_end_leg},
    {CKID_edge_off_face, check_edge_off_face},
    {CKID_bad_tolerance, check_bad_tolerance},
    {CKID_vertex_off_edge, check_vertex_off_edge},
    {CKID_pcurve_off_edge, check_pcurve_off_edge},
};

// Runs one check so that a raise inside becomes a finding on the entity
// instead of ending the whole run; interrupts still end it.
template <class Check>
void run_check(ENTITY* e, intersect_internal::finding_sink& sink, Check&& check) {
    // Once the sink is done the remaining checks are skipped here, which is why the loops in
    // compute need no exit of their own.
    if (sink.done()) {
        return;
    }
    const outcome result = error_trap([&] { check(); });
    if (!result.ok()) {
        sink.add(
            CKID_check_raised, {e}, static_cast<double>(result.error_number()),
            std::string("the check of this ") + e->type_name() + " raised: " + result.message());
    }
}

double model_diagonal(ENTITY* e) {
    double size = 0.0;
    // The trap's outcome is dropped: a raise while boxing, like an empty or void box, leaves the
    // size at 0.
    error_trap([&] {
        const QOR::box b = get_entity_box(e);
        if (!b.empty() && !b.is_void()) {
            size = b.diagonal();
        }
    });
    return size;
}

}  // namespace

int ckid_check_status(CKID id) {
    for (const ckid_status& row : ckid_statuses) {
        if (row.id == id) {
            return row.status;
        }
    }
    return -1;
}

namespace intersect_internal {

// The stream's default six digits apply: 0.123456789 ends the text as (0.123457), so the exact
// figure has to travel separately as the finding's value.
std::string finding_text(const char* what, double value) {
    std::ostringstream text;
    text << what << " (" << value << ")";
    return text.str();
}

CKID ckid_of_status(int status) {
    for (const ckid_status& row : ckid_statuses) {
        if (row.status == status) {
            return row.id;
        }
    }
    // The level 70 checks pass this result straight to the sink, so each status they request needs
    // a row in the table, or its finding carries CKID_mark.
    return CKID_mark;
}

}  // namespace intersect_internal

CKEN::CKEN(CKID id, std::initializer_list<ENTITY*> entities, double value, std::string message)
    : id_(id), entities_(entities), value_(value), message_(std::move(message)) {}

ENTITY* CKEN::get_entity(int i) const {
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return i >= 0 && i < get_nentities() ? entities_[static_cast<std::size_t>(i)] : nullptr;
}

namespace intersect_internal {

void finding_sink::add(CKID id, std::initializer_list<ENTITY*> entities, double value,
                       std::string message) {
    // One check may add several findings in a row, so the stop is tested here as well as in
    // run_check.
    if (done()) {
        return;
    }
    out_.push_back(new CKEN(id, entities, value, std::move(message)));
}

}  // namespace intersect_internal

CHECK_ENTITY::CHECK_ENTITY(ENTITY* entity) : entity_(entity) {}

CHECK_ENTITY::~CHECK_ENTITY() {
    clear();
}

void CHECK_ENTITY::clear() {
    // The vector holds plain pointers, so emptying it alone would leak the findings. Pointers
    // handed out by get_problem end here.
    for (CKEN* p : problems_) {
        delete p;
    }
    problems_.clear();
}

outcome CHECK_ENTITY::set_check_level(int level) {
    // Any value is taken; compute only asks whether it is at least 70, so 60 and 69 select the
    // same checks.
    level_ = level;
    return outcome();
}

outcome CHECK_ENTITY::set_check_abort(bool stop) {
    abort_ = stop;
    return outcome();
}

const CKEN* CHECK_ENTITY::get_problem(int i) const {
    return i >= 0 && i < get_problem_count() ? problems_[static_cast<std::size_t>(i)] : nullptr;
}

outcome CHECK_ENTITY::compute(ENTITY_LIST* found, void*, int) {
    using namespace intersect_internal;
    // Done first, so even a run refused for a null entity leaves no findings of an earlier run
    // behind.
    clear();
    return error_trap([&] {
        if (entity_ == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "CHECK_ENTITY::compute",
                            "no entity to check");
        }
        finding_sink sink(problems_, abort_, model_diagonal(entity_));
        ENTITY_LIST lumps, faces, loops, edges, vertices;
        // Shell orientation is a property of whole lumps: checked only when
        // a body or lump is asked for, not for an entity inside one.
        if (is_BODY(entity_) || is_LUMP(entity_)) {
            get_lumps(entity_, lumps);
        }
        get_faces(entity_, faces);
        get_loops(entity_, loops);
        get_edges(entity_, edges);
        get_vertices(entity_, vertices);
        for (int i = 0; i < faces.count(); ++i) {
            run_check(faces[i], sink, [&] { check_missing_geometry(faces[i], sink); });
        }
        for (int i = 0; i < loops.count(); ++i) {
            // Polled outside run_check, so an interrupt goes to the outer trap, ends the run and
            // comes back as a failed outcome.
            intersect_poll_interrupt();
            auto* loop = static_cast<LOOP*>(loops[i]);
            run_check(loop, sink, [&] { check_loop_links(loop, sink); });
        }
        for (int i = 0; i < edges.count(); ++i) {
            intersect_poll_interrupt();
            auto* edge = static_cast<EDGE*>(edges[i]);
            run_check(edge, sink, [&] { check_missing_geometry(edge, sink); });
            run_check(edge, sink, [&] { check_partner_ring(edge, sink); });
            run_check(edge, sink, [&] { check_coedge_senses(edge, sink); });
            run_check(edge, sink, [&] { check_tolerances(edge, sink); });
            run_check(edge, sink, [&] { check_vertices_on_edge(edge, sink); });
            run_check(edge, sink, [&] { check_edge_fits(edge, sink); });
            if (level_ >= 70) {
                run_check(edge, sink, [&] { check_edge_curve_value(edge, sink); });
            }
        }
        for (int i = 0; i < vertices.count(); ++i) {
            run_check(vertices[i], sink, [&] { check_tolerances(vertices[i], sink); });
        }
        for (int i = 0; i < faces.count(); ++i) {
            intersect_poll_interrupt();
            auto* face = static_cast<FACE*>(faces[i]);
            run_check(face, sink, [&] { check_face_loops_geometry(face, sink); });
            if (level_ >= 70) {
                run_check(face, sink, [&] { check_face_surface_value(face, sink); });
            }
        }
        for (int i = 0; i < lumps.count(); ++i) {
            auto* lump = static_cast<LUMP*>(lumps[i]);
            // check_lump_orientation passes over shells with open edges, so an open shell is left
            // to this check.
            run_check(lump, sink, [&] { check_shells_closed(lump, sink); });
            run_check(lump, sink, [&] { check_lump_orientation(lump, sink); });
        }
        // Reached only when the run was not cut short: after an interrupt found receives nothing,
        // though problems_ keeps what was recorded.
        if (found != nullptr) {
            for (const CKEN* p : problems_) {
                if (p->get_nentities() > 0) {
                    found->add(p->get_entity(0));
                }
            }
        }
    });
}

// Starts at level 60 like its base, so the geometry value checks stay off until set_check_level
// raises it to 70.
TRV_CHECK_ENTITY::TRV_CHECK_ENTITY(BODY* body) : CHECK_ENTITY(body) {}
