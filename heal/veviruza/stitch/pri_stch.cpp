#include "heal/veviruza/stitch/pri_stch.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrgbld.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/heal_api/tolerant_replace.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/stitch/pri_stch_impl.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stchutl2.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/options.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/lumps_shells.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/stitch/pri_stch";

BODY* as_body(ENTITY* e) {
    return is_entity_type(e, 0, BODY_TYPE) ? static_cast<BODY*>(e) : nullptr;
}

ATTRIB_ZM_AGGR_STITCH* stitch_aggregate_of(BODY* body) {
    return as_body(body) != nullptr ? find_aggr_stitch(body) : nullptr;
}

[[noreturn]] void raise_stitching_failed() {
    sys_error(veviruza_error_code(veviruza_error::STITCHING_FAILED));
}

// A bound that is not a number, or infinite, would keep the tolerances
// rising for ever (and reach every vertex): refused before anything moves.
void check_bounds_finite(const ntq_stitch_options* options) {
    if (!std::isfinite(options->min_tol) || !std::isfinite(options->max_tol)) {
        raise_stitching_failed();
    }
}

}  // namespace

// -------- phase entry points --------

void zm_analyze_stitch(BODY* body, ntq_anal_stitch_results* results) {
    if (as_body(body) == nullptr) {
        if (results != nullptr) {
            *results = ntq_anal_stitch_results{};
        }
        return;
    }
    ATTRIB_ZM_AGGR_STITCH* stitch = find_aggr_stitch(body);
    if (stitch == nullptr) {
        stitch = new (source_file, __LINE__) ATTRIB_ZM_AGGR_STITCH(body);
        if (find_aggr_geombuild(body) == nullptr) {
            new (source_file, __LINE__) ATTRIB_ZM_AGGR_GEOMBUILD(body);
        }
    }
    if (ATTRIB_ZM_AGGR_GEOMBUILD* geombuild = find_aggr_geombuild(body)) {
        geombuild->attach_all_entity_attribs();
    }
    zm_replace_unshared_tolerant_ents(body);
    stitch->analyze();
    if (results != nullptr) {
        *results = stitch->get_anal_stitch_results();
    }
}

void zm_calculate_stitch(BODY* body) {
    if (ATTRIB_ZM_AGGR_STITCH* stitch = stitch_aggregate_of(body)) {
        stitch->calculate();
    }
}

void zm_fix_stitch(BODY* body) {
    ATTRIB_ZM_AGGR_STITCH* stitch = stitch_aggregate_of(body);
    if (stitch == nullptr) {
        return;
    }
    stitch->fix();
    if (stitch->num_solid_lumps() == 0 &&
        (stitch->num_sheet_lumps() > 0 || stitch->num_free_faces() > 0)) {
        // Marking only: a body the conversion refuses stays as it is.
        static_cast<void>(api_body_to_2d(body));
    }
}

void zm_repair_stitch(BODY* body) {
    ATTRIB_ZM_AGGR_STITCH* stitch = stitch_aggregate_of(body);
    if (stitch == nullptr) {
        return;
    }
    stitch->repair();
    // Loose faces come in as one shell, and the merge only ever joins
    // shells: pieces that share no edge once every pair is merged (parts
    // lying apart) would be left in that one shell. Each connected piece
    // gets a shell of its own in a lump of its own. A stitch that merged
    // nothing leaves the body's grouping as it came.
    if (stitch->do_stitch() != 0 && stitch->unstitched() == 0) {
        check_outcome(api_fix_lumps_shells(body));
    }
}

// -------- the driver --------

int ntq_stitch_body_list(ENTITY_LIST& bodies, ntq_stitch_results* results,
                         ntq_stitch_options* options) {
    check_bounds_finite(options);
    if (!version_below(bv::v2130000)) {
        zm_snap_periodic_edge_vertices(bodies, options->max_tol);
    }
    if (options->stitch == 1) {
        options->stitch_running = 1;
        ntq_stitch_bodies(bodies, results, options);
    }
    ENTITY_LIST valid;
    ENTITY_LIST invalid;
    for (int i = 0; i < bodies.count(); ++i) {
        if (BODY* body = as_body(bodies[i])) {
            int loops = 0;
            zm_collect_free_edge_loops(body, valid, invalid, loops);
            results->closed_free_loops += loops;
        }
    }
    results->edges_in_closed_loops = valid.iteration_count();
    results->edges_in_open_chains = invalid.iteration_count();
    return invalid.iteration_count() == 0 ? 1 : 0;
}

namespace {

void count_closed_bodies(ENTITY_LIST& bodies, ntq_stitch_results* results) {
    for (int i = 0; i < bodies.count(); ++i) {
        if (BODY* body = as_body(bodies[i])) {
            ++(zm_is_body_closed(body) != 0 ? results->working_closed_bodies
                                            : results->working_open_bodies);
        }
    }
}

}  // namespace

int ntq_stitch_bodies(ENTITY_LIST& bodies, ntq_stitch_results* results,
                      ntq_stitch_options* options) {
    check_bounds_finite(options);
    options->stitch_running = 1;
    results->working_closed_bodies = 0;
    results->working_open_bodies = 0;
    results->closed_bodies = 0;
    results->open_bodies = 0;
    results->edges_at_start = zm_count_edges_of_bodies(bodies);
    results->edges_with_splits = results->edges_at_start;
    // Cleared here rather than with the other counters below, so that the
    // mid-parameter splits of older behaviour are still counted at the end.
    results->short_edges_split = 0;
    options->current_tol = 0.0;

    ntq_make_bodies_for_stitch(bodies);
    if (bodies.iteration_count() == 0) {
        raise_stitching_failed();
    }
    if (zm_are_bodies_closed(bodies) != 0) {
        results->working_closed_bodies = bodies.iteration_count();
        results->working_open_bodies = 0;
    } else {
        zm_prepare_short_free_edges(bodies, options);
        if (version_below(bv::v2120000)) {
            zm_split_edges_at_mid(bodies, results, options);
        }
        double min = options->min_tol;
        double max = options->max_tol;
        if (min > max) {
            std::swap(min, max);
        }
        results->schedule_decade = 1;
        results->schedule_step = 0;
        results->zeroed_count = 0;
        results->coalesced_edges = 0;
        results->short_edges_joined = 0;
        int done = 0;
        if (ntq_stitch_tolerance_schedule(bodies, options, results, &done, min, &min, &max) == 0) {
            raise_stitching_failed();
        }
        count_closed_bodies(bodies, results);
    }
    results->closed_bodies = results->working_closed_bodies;
    results->open_bodies = results->working_open_bodies;
    results->copied_count = results->zeroed_count;
    return 1;
}

// -------- the tolerance schedule --------

namespace {

// Sets the options' flag that skips the normal check of the pair tolerance
// to 0 for one pass, and back to 1 after it, also when the pass raises.
class normal_check_for_pass {
  public:
    normal_check_for_pass(ntq_stitch_options* options, bool active)
        : options_(active && options->use_box_tol != 0 ? options : nullptr) {
        if (options_ != nullptr) {
            options_->use_box_tol = 0;
        }
    }
    ~normal_check_for_pass() {
        if (options_ != nullptr) {
            options_->use_box_tol = 1;
        }
    }
    normal_check_for_pass(const normal_check_for_pass&) = delete;
    normal_check_for_pass& operator=(const normal_check_for_pass&) = delete;

  private:
    ntq_stitch_options* options_;
};

// Phase 1: 1, 1, 2.5, 5, 7.5, 10, 25, ... times the minimum. Answers 0 when
// a pass failed; sets *phase_done when the bodies closed.
int run_rising_passes(ntq_stitch_options* options, ntq_stitch_results* results, int* done,
                      double start, double minimum, double* max, int& pass_number, double& prev,
                      zm_stitch_pass_fn pass) {
    const double resmch = QOR::get_resmch();
    const bool cap_at_max = !version_below(bv::v2210000);
    const double lift = version_below(bv::v2210300) ? 0.0 : resmch;
    double a = start;
    prev = 0.0;
    pass_number = 0;
    while (a < *max) {
        ++pass_number;
        if (pass_number >= 3) {
            results->schedule_step += 1;
            if (results->schedule_step > 4) {
                results->schedule_step -= 4;
                results->schedule_decade *= 10;
            }
            a = results->schedule_decade * minimum * results->schedule_step * 10.0 * 0.25;
        }
        if (cap_at_max && a > *max + resmch) {
            if (prev > *max - resmch) {
                break;
            }
            a = *max;
        }
        a += lift;
        options->current_tol = a;
        if (pass(pass_number, &a, max, &prev, done, 1) == 0) {
            return 0;
        }
        sdk_poll_interrupt();
        prev = a;
        if (*done != 0) {
            return 1;
        }
    }
    return 1;
}

// Phase 2: steps of 25 from the minimum to the maximum with the split
// tolerance at 1e-5; the last pass also checks the normals.
int run_widening_passes(ntq_stitch_options* options, int* done, double minimum, double* max,
                        int pass_number, double& prev, zm_stitch_pass_fn pass) {
    const double resmch = QOR::get_resmch();
    const double lift = version_below(bv::v2210300) ? 0.0 : resmch;
    const bool last_checks_normals = !version_below(bv::v2210200);
    const context_option_saver<double> split_tolerance(get_zm_split_tol(), 1e-5);
    double e = minimum;
    bool last = false;
    while (*done == 0) {
        const normal_check_for_pass normal_check(options, last && last_checks_normals);
        double t = e + lift;
        if (pass(pass_number, &t, max, &prev, done, 0) == 0) {
            return 0;
        }
        sdk_poll_interrupt();
        if (e > *max - resmch) {
            break;
        }
        e *= 25.0;
        if (e > *max - resmch) {
            e = *max;
            last = true;
        }
    }
    return 1;
}

}  // namespace

int zm_run_schedule_passes(ntq_stitch_options* options, ntq_stitch_results* results, int* done,
                           double start, double* min, double* max, zm_stitch_pass_fn pass) {
    // A minimum of zero or less would never rise: every step multiplies it.
    const double resabs = QOR::get_resabs();
    *min = std::max(*min, resabs);
    start = std::max(start, resabs);
    int pass_number = 0;
    double prev = 0.0;
    if (*done == 0 &&
        run_rising_passes(options, results, done, start, *min, max, pass_number, prev, pass) == 0) {
        return 0;
    }
    if (*done == 0 && !version_below(bv::v2140000)) {
        return run_widening_passes(options, done, *min, max, pass_number, prev, pass);
    }
    return 1;
}

namespace {

// Appends the set-aside bodies to the list when it goes, on every way out,
// so that the caller's list still holds every body it gave.
class set_aside_bodies {
  public:
    explicit set_aside_bodies(ENTITY_LIST& bodies) : bodies_(bodies) {
        zm_set_aside_duplicate_bodies(bodies_, set_aside_);
    }
    ~set_aside_bodies() {
        ENTITY_LIST kept;
        for (int i = 0; i < bodies_.count(); ++i) {
            if (bodies_[i] != nullptr) {
                kept.add(bodies_[i]);
            }
        }
        kept.add(set_aside_);
        bodies_ = kept;
    }
    set_aside_bodies(const set_aside_bodies&) = delete;
    set_aside_bodies& operator=(const set_aside_bodies&) = delete;

  private:
    ENTITY_LIST& bodies_;
    ENTITY_LIST set_aside_;
};

}  // namespace

int ntq_stitch_tolerance_schedule(ENTITY_LIST& bodies, ntq_stitch_options* options,
                                  ntq_stitch_results* results, int* done, double start, double* min,
                                  double* max) {
    const set_aside_bodies duplicates(bodies);
    const auto one_pass = [&](int pass, double* tol, double* maximum, double* prev, int* finished,
                              int phase1) {
        return ntq_stitch_pass(bodies, options, results, pass, tol, maximum, prev, finished,
                               phase1);
    };
    return zm_run_schedule_passes(options, results, done, start, min, max, one_pass);
}

// -------- periodic edge vertices --------

namespace {

void gather_edges_and_vertices(ENTITY_LIST& bodies, ENTITY_LIST& edges, ENTITY_LIST& vertices) {
    for (int i = 0; i < bodies.count(); ++i) {
        if (bodies[i] != nullptr) {
            get_edges(bodies[i], edges);
            get_vertices(bodies[i], vertices);
        }
    }
}

bool is_free_periodic_edge(EDGE* e) {
    return e != nullptr && e->periodic() && e->coedge() != nullptr &&
           e->coedge()->partner_or_null() == nullptr;
}

// The vertices' points sorted along x, by their index in the list, made on
// first use: a search box's candidates are those in its slab of x. A vertex
// that moves is looked at in a short list of its own; hits are checked
// against the current point, so the entry at its old point finds nothing.
class vertex_index {
  public:
    explicit vertex_index(const ENTITY_LIST& vertices) : vertices_(vertices) {}

    // The indices of the vertices whose points lie in the box within
    // resabs, ascending.
    qstd::qor_vector<int> in_box(const QOR::box& search) {
        build();
        const double resabs = QOR::get_resabs();
        const QOR::box slack = search.widened(resabs);
        qstd::qor_vector<int> hits;
        const auto keep = [&](int i) {
            auto* v = static_cast<VERTEX*>(vertices_[i]);
            if (search.contains(zm_get_vertex_position(v), resabs)) {
                hits.push_back(i);
            }
        };
        const auto first = std::lower_bound(by_x_.begin(), by_x_.end(), slack.x_range().low(),
                                            [](const entry& e, double x) { return e.x < x; });
        for (auto it = first; it != by_x_.end() && it->x <= slack.x_range().high(); ++it) {
            keep(it->index);
        }
        for (const int i : moved_) {
            keep(i);
        }
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        return hits;
    }

    void moved(VERTEX* v) {
        const int i = vertices_.lookup(v);
        if (i >= 0) {
            moved_.push_back(i);
        }
    }

  private:
    struct entry {
        double x;
        int index;
    };

    void build() {
        if (built_) {
            return;
        }
        built_ = true;
        for (int i = 0; i < vertices_.count(); ++i) {
            if (auto* v = static_cast<VERTEX*>(vertices_[i])) {
                by_x_.push_back({zm_get_vertex_position(v).x(), i});
            }
        }
        std::sort(by_x_.begin(), by_x_.end(),
                  [](const entry& a, const entry& b) { return a.x < b.x; });
    }

    const ENTITY_LIST& vertices_;
    qstd::qor_vector<entry> by_x_;
    qstd::qor_vector<int> moved_;
    bool built_ = false;
};

struct periodic_foot {
    QOR::position point;
    double param = 0.0;
};

// The nearest of the feet offered within tol of their vertices: none when
// two are as near (within resabs), or when the nearest is where the edge's
// own vertex already is.
class nearest_foot {
  public:
    nearest_foot(double tol, const QOR::position& own) : best_(tol), own_(own) {}

    bool could_take(double d) const { return d <= best_ + QOR::get_resabs(); }

    void offer(const QOR::position& foot, double u, double d) {
        const double resabs = QOR::get_resabs();
        if (!could_take(d)) {
            return;
        }
        seen_ = true;
        if (d > best_ - resabs) {
            ambiguous_ = true;
            return;
        }
        best_ = d;
        at_ = {foot, u};
        moves_ = !zm_same_point(foot, own_);
        ambiguous_ = false;
    }

    bool seen() const { return seen_; }
    bool unique(periodic_foot& out) const {
        out = at_;
        return moves_ && !ambiguous_;
    }

  private:
    double best_;
    QOR::position own_;
    periodic_foot at_;
    bool seen_ = false;
    bool moves_ = false;
    bool ambiguous_ = false;
};

// Whether w is the vertex of a free closed edge other than e.
bool is_closed_edge_vertex(VERTEX* w, EDGE* e) {
    ENTITY_LIST around;
    zm_get_edges_around_vertex(w, around);
    for (int i = 0; i < around.count(); ++i) {
        auto* x = static_cast<EDGE*>(around[i]);
        if (x != e && is_free_periodic_edge(x) && x->start() == x->end()) {
            return true;
        }
    }
    return false;
}

// The foot on e's curve of the unique nearest foreign vertex within tol,
// and false when there is none or it is where e's vertex v already is. The
// vertex of another free closed edge goes first: the two closed edges pair
// as they are once their vertices lie at one place, while moving v to
// where some other vertex touches the curve (a neighbouring solid's, in an
// assembly, that lies nearer after the faces moved) would cut both apart
// into pieces the solid never had.
bool nearest_unique_foot(EDGE* e, VERTEX* v, const curve& c, const ENTITY_LIST& vertices,
                         const qstd::qor_vector<int>& candidates, double tol, periodic_foot& out) {
    const QOR::position vp = zm_get_vertex_position(v);
    nearest_foot any(tol, vp);
    nearest_foot closed(tol, vp);
    for (const int i : candidates) {
        auto* w = static_cast<VERTEX*>(vertices[i]);
        if (w == v) {
            continue;
        }
        const QOR::position wp = zm_get_vertex_position(w);
        QOR::position foot;
        double u = 0.0;
        if (zm_wrap_curve_point_perp(c, wp, &foot, nullptr, nullptr, &u, 0) == 0) {
            continue;
        }
        const double d = (wp - foot).len();
        if (d > tol) {
            continue;
        }
        any.offer(foot, u, d);
        if (closed.could_take(d) && is_closed_edge_vertex(w, e)) {
            closed.offer(foot, u, d);
        }
    }
    return closed.seen() ? closed.unique(out) : any.unique(out);
}

// Puts the edge's vertex at the foot and re-bases the edge's range there.
void move_periodic_vertex(EDGE* e, VERTEX* v, const curve& c, const periodic_foot& foot) {
    v->set_geometry(new (source_file, __LINE__) APOINT(foot.point));
    const double u = e->sense() == REVERSED ? -foot.param : foot.param;
    e->set_param_range(QOR::interval(u, u + c.param_period()), 0);
    if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e)) {
        a->set_start(foot.point);
        a->set_end(foot.point);
    }
    if (ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* va = find_vertex_geombuild_attrib(v)) {
        va->set_geometry(new (source_file, __LINE__) APOINT(foot.point));
    }
}

}  // namespace

void zm_snap_periodic_edge_vertices(ENTITY_LIST& bodies, double tol) {
    ENTITY_LIST edges;
    ENTITY_LIST vertices;
    gather_edges_and_vertices(bodies, edges, vertices);
    vertex_index index(vertices);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (!is_free_periodic_edge(e)) {
            continue;
        }
        VERTEX* v = e->start();
        ENTITY_LIST around;
        zm_get_edges_around_vertex(v, around);
        CURVE* geometry = zm_get_edge_geometry(e);
        if (v == nullptr || around.iteration_count() > 1 || geometry == nullptr ||
            !geometry->has_equation()) {
            continue;
        }
        const curve& c = geometry->equation();
        periodic_foot foot;
        if (nearest_unique_foot(e, v, c, vertices, index.in_box(zm_get_edge_box(e, tol)), tol,
                                foot)) {
            move_periodic_vertex(e, v, c, foot);
            index.moved(v);
        }
    }
}
