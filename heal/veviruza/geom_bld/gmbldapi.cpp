#include "heal/veviruza/geom_bld/gmbldapi.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/heal_api/tolerant_replace.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/topology.hpp"

namespace {

ATTRIB_ZM_AGGR_GEOMBUILD* found_or_made_aggregate(BODY* body) {
    ATTRIB_ZM_AGGR_GEOMBUILD* aggregate = find_aggr_geombuild(body);
    return aggregate != nullptr ? aggregate : new ATTRIB_ZM_AGGR_GEOMBUILD(body);
}

// Runs one phase on the aggregate the body carries at that moment (an
// earlier phase may have replaced it); an ordinary error is dropped.
template <class Phase>
void trapped_phase(BODY* body, Phase phase) {
    error_trap([&] {
        if (ATTRIB_ZM_AGGR_GEOMBUILD* aggregate = find_aggr_geombuild(body)) {
            phase(*aggregate);
        }
    });
}

// The analytic solver runs only for a caller who attached its aggregate to
// the body. Both phases run in one trial frame: a run that fails is undone
// as a whole and dropped, so the body stays as the geometry building left
// it (an interrupt still passes).
void run_analytic_solver(BODY* body) {
    if (find_aggr_analytic(body) == nullptr) {
        return;
    }
    api_frame(bb_type::trial, [&] {
        if (ATTRIB_ZM_AGGR_ANALYTIC* aggregate = find_aggr_analytic(body)) {
            aggregate->analyze();
        }
        if (ATTRIB_ZM_AGGR_ANALYTIC* aggregate = find_aggr_analytic(body)) {
            aggregate->calculate();
        }
    });
}

}  // namespace

void zm_geombuild_auto(outcome& result, BODY* body) {
    result = outcome();
    if (body == nullptr) {
        return;
    }
    found_or_made_aggregate(body);
    zm_replace_unshared_tolerant_ents(body);
    trapped_phase(body, [](ATTRIB_ZM_AGGR_GEOMBUILD& a) { a.analyze(); });
    trapped_phase(body, [](ATTRIB_ZM_AGGR_GEOMBUILD& a) { a.calculate(); });
    trapped_phase(body, [](ATTRIB_ZM_AGGR_GEOMBUILD& a) { a.fix(); });
    run_analytic_solver(body);
}

void zm_end_geombuild(outcome& result, BODY* body) {
    result = outcome();
    ATTRIB_ZM_AGGR_GEOMBUILD* aggregate = body == nullptr ? nullptr : find_aggr_geombuild(body);
    if (aggregate == nullptr) {
        return;
    }
    aggregate->cleanup();
    aggregate->unhook();
    aggregate->lose();
}

void zm_check_geombuild(outcome& result, BODY* body) {
    result = outcome();
    if (body == nullptr) {
        return;
    }
    ATTRIB_ZM_AGGR_GEOMBUILD* aggregate = found_or_made_aggregate(body);
    error_trap([&] { aggregate->check(nullptr); });
}
