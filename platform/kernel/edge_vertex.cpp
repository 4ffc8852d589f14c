/*
 * Keeps the links between edges, their uses in loops and wires, and their end vertices, along with
 * the geometry each one holds. Constructors join a new object to its neighbours; later changes go
 * through setters that record the old state first, so that an open board can roll them back. An
 * edge answers its parameter range from a stored interval or works it out from its vertices, and a
 * coedge turns that answer round when its sense is not FORWARD. Uses of geometry are given up in
 * lose(), before ENTITY::lose(), which may delete the object.
 */
#include <algorithm>
#include <cmath>

#include "platform/kernel/internal/set_backed_up.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology.hpp"

ENTITY_DEFINE(COEDGE, ENTITY, COEDGE_TYPE, 1, "coedge")
ENTITY_DEFINE(EDGE, ENTITY, EDGE_TYPE, 1, "edge")
ENTITY_DEFINE(VERTEX, ENTITY, VERTEX_TYPE, 1, "vertex")

using kernel_internal::set_backed_up;

// -------- COEDGE --------

COEDGE::COEDGE(EDGE* edge, sense_type sense, COEDGE* previous, COEDGE* next)
    : next_(next), previous_(previous), edge_(edge), sense_(sense) {
    if (previous != nullptr) {
        previous->set_next(this);
    }
    if (next != nullptr) {
        next->set_previous(this);
    }
    if (edge == nullptr) {
        return;
    }
    // Partners form a ring, and a lone coedge has a null partner. The new one goes in right after
    // the first: with A alone the ring becomes A, B, A; adding C to that gives A, C, B, A.
    if (COEDGE* first = edge->coedge()) {
        COEDGE* after = first->partner_or_null();
        partner_ = after != nullptr ? after : first;
        first->set_partner(this);
    } else {
        edge->set_coedge(this);
    }
}

void COEDGE::set_next(COEDGE* next) {
    set_backed_up(this, next_, next);
}
void COEDGE::set_previous(COEDGE* previous) {
    set_backed_up(this, previous_, previous);
}
void COEDGE::set_partner(COEDGE* partner) {
    set_backed_up(this, partner_, partner);
}
// Changes the pointer alone: unlike the constructor, it updates neither the edge's coedge() nor
// the partner ring.
void COEDGE::set_edge(EDGE* edge) {
    set_backed_up(this, edge_, edge);
}
void COEDGE::set_sense(sense_type sense, int) {
    set_backed_up(this, sense_, sense);
}

// Loop and wire share the one field owner_, so at most one of loop() and wire() is non-null, and
// setting either replaces the other.
LOOP* COEDGE::loop() const {
    return is_LOOP(owner_) ? static_cast<LOOP*>(owner_) : nullptr;
}
WIRE* COEDGE::wire() const {
    return is_WIRE(owner_) ? static_cast<WIRE*>(owner_) : nullptr;
}
void COEDGE::set_loop(LOOP* loop) {
    set_backed_up(this, owner_, static_cast<ENTITY*>(loop));
}
void COEDGE::set_wire(WIRE* wire) {
    set_backed_up(this, owner_, static_cast<ENTITY*>(wire));
}

VERTEX* COEDGE::start() const {
    if (edge_ == nullptr) {
        return nullptr;
    }
    return sense_ == FORWARD ? edge_->start() : edge_->end();
}
VERTEX* COEDGE::end() const {
    if (edge_ == nullptr) {
        return nullptr;
    }
    return sense_ == FORWARD ? edge_->end() : edge_->start();
}
QOR::position COEDGE::start_pos() const {
    VERTEX* v = start();
    return v != nullptr ? v->position() : QOR::position();
}
QOR::position COEDGE::end_pos() const {
    VERTEX* v = end();
    return v != nullptr ? v->position() : QOR::position();
}

void COEDGE::set_geometry(PCURVE* pcurve, int) {
    backup();
    exchange_use(geometry_, pcurve);
}

// A reversed coedge runs against its edge, so the interval is negated and its ends swapped to keep
// low before high: [2, 5] becomes [-5, -2]. An empty range is passed on untouched.
QOR::interval COEDGE::param_range() const {
    if (edge_ == nullptr) {
        return {};
    }
    const QOR::interval r = edge_->param_range();
    return sense_ == FORWARD || r.empty() ? r : QOR::interval(-r.high(), -r.low());
}

void COEDGE::lose() {
    if (is_lost()) {
        return;
    }
    // The pcurve's use must be released here, because ENTITY::lose() may destroy this object and
    // destructors may not touch other entities.
    if (geometry_ != nullptr) {
        backup();
        exchange_use(geometry_, static_cast<PCURVE*>(nullptr));
    }
    ENTITY::lose();
}

void COEDGE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("next", next_);
    out.field("previous", previous_);
    out.field("partner", partner_);
    out.field("edge", edge_);
    out.field("owner", owner_);
    out.field("geometry", geometry_);
    out.field("sense", sense_);
}

// -------- EDGE --------

EDGE::EDGE(VERTEX* start, VERTEX* end, CURVE* curve, sense_type sense, EDGE_cvty convexity,
           const QOR::interval* range)
    : start_(start), end_(end), sense_(sense), convexity_(convexity) {
    if (range != nullptr) {
        has_range_ = true;
        range_ = *range;
    }
    exchange_use(geometry_, curve);
    // The edge lists itself only at a vertex that has no links yet; at others the caller must add
    // it. A closed edge is listed once, as starting there.
    if (start != nullptr && start->count_edges() == 0) {
        start->add_half_edge({this, false});
    }
    if (end != nullptr && end != start && end->count_edges() == 0) {
        end->add_half_edge({this, true});
    }
}

namespace {

void relink(EDGE* e, VERTEX* old_vertex, VERTEX* new_vertex, bool at_end) {
    if (old_vertex != nullptr) {
        old_vertex->delete_edge(e);
    }
    // An edge already listed at the new vertex through its other end gets no second entry and
    // keeps its at_end flag.
    if (new_vertex != nullptr && !new_vertex->edge_linked(e)) {
        new_vertex->add_half_edge({e, at_end});
    }
}

}  // namespace

// The flags are independent: reset_boxes drops the cached bound, and relink_vertex updates the
// vertices' link lists. With relink_vertex at 0 those lists stay as they were and the caller must
// keep them in step.
void EDGE::set_start(VERTEX* v, int reset_boxes, int relink_vertex) {
    backup();
    VERTEX* old = start_;
    start_ = v;
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
    if (relink_vertex != 0 && old != v) {
        relink(this, old, v, false);
    }
}

void EDGE::set_end(VERTEX* v, int reset_boxes, int relink_vertex) {
    backup();
    VERTEX* old = end_;
    end_ = v;
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
    if (relink_vertex != 0 && old != v) {
        relink(this, old, v, true);
    }
}

void EDGE::set_coedge(COEDGE* coedge) {
    set_backed_up(this, coedge_, coedge);
}

int EDGE::coedge_count() const {
    if (coedge_ == nullptr) {
        return 0;
    }
    int n = 1;
    // The walk stops at a null partner, for a lone coedge, or on coming back to the first one, so
    // every partner chain must end in one of these two ways.
    for (COEDGE* c = coedge_->partner_or_null(); c != nullptr && c != coedge_;
         c = c->partner_or_null()) {
        ++n;
    }
    return n;
}

void EDGE::set_geometry(CURVE* curve, int reset_boxes, int reset_param_range) {
    backup();
    exchange_use(geometry_, curve);
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
    // Without a stored range, param_range() falls back to the vertices. Keeping the old range only
    // makes sense if the new curve has matching parameters.
    if (reset_param_range != 0) {
        has_range_ = false;
        range_ = QOR::interval();
    }
}

void EDGE::set_sense(sense_type sense, int) {
    backup();
    sense_ = sense;
    // A stored range is expressed in the edge's direction, so it cannot outlive a change of sense:
    // [-5, -2] on a reversed edge means curve parameters 2 to 5, but would mean -5 to -2 on a
    // forward one.
    has_range_ = false;
    range_ = QOR::interval();
    bound_.set(nullptr);
}

QOR::interval EDGE::param_range() const {
    return has_range_ ? range_ : vertex_param_range();
}

QOR::interval EDGE::curve_param_range() const {
    const QOR::interval r = param_range();
    return sense_ == FORWARD || r.empty() ? r : -r;
}

QOR::interval EDGE::vertex_param_range() const {
    double t0 = 0.0;
    double t1 = 0.0;
    if (geometry_ == nullptr || start_ == nullptr || end_ == nullptr ||
        !geometry_->param_of(start_->position(), t0) ||
        !geometry_->param_of(end_->position(), t1)) {
        return {};
    }
    // The curve runs from the start to the end for a forward edge. On a
    // periodic curve the end lies within one period after the start in the
    // edge's direction, a whole period after it for a closed edge.
    const double period = geometry_->periodic() ? geometry_->param_period() : 0.0;
    const double direction = sense_ == FORWARD ? 1.0 : -1.0;
    // The gap is the distance from start to end along the edge, and a gap of zero or less is
    // lifted by whole periods until positive. With period 10, a forward edge from 8 to 3 has gap
    // -5, so t1 becomes 13; equal ends at 4 have gap 0 and give 4 to 14.
    const double gap = direction * (t1 - t0);
    if (period > 0.0 && gap <= 0.0) {
        t1 += direction * period * (std::floor(-gap / period) + 1.0);
    }
    // Reversed parameters are negated so that the interval still rises along the edge: t0 = 8 and
    // t1 = 3 give [-8, -3].
    return sense_ == FORWARD ? QOR::interval(t0, t1) : QOR::interval(-t0, -t1);
}

void EDGE::set_param_range(const QOR::interval& range, int reset_boxes) {
    set_param_range(&range, reset_boxes);
}

// Null removes the stored range, so it is computed from the vertices again; an interval that is
// passed in counts as stored even if it is empty.
void EDGE::set_param_range(const QOR::interval* range, int reset_boxes) {
    backup();
    has_range_ = range != nullptr;
    range_ = range != nullptr ? *range : QOR::interval();
    if (reset_boxes != 0) {
        bound_.set(nullptr);
    }
}

void EDGE::recalculate_param_range() {
    backup();
    // Must be cleared first, or param_range() would just return the old stored range. A non-empty
    // result is then frozen and no longer follows the vertices.
    has_range_ = false;
    const QOR::interval computed = param_range();
    has_range_ = !computed.empty();
    range_ = computed;
}

QOR::position EDGE::start_pos() const {
    return start_ != nullptr ? start_->position() : QOR::position();
}
QOR::position EDGE::end_pos() const {
    return end_ != nullptr ? end_->position() : QOR::position();
}
bool EDGE::periodic() const {
    return geometry_ != nullptr && geometry_->periodic() && closed();
}

void EDGE::set_convexity(EDGE_cvty convexity) {
    set_backed_up(this, convexity_, convexity);
}

// A negative value marks a tolerance as unset; one value of zero or more is enough to count as
// glue.
bool EDGE::has_glue() const {
    return glue_[0] >= 0.0 || glue_[1] >= 0.0 || glue_[2] >= 0.0;
}
void EDGE::get_glue_tolerances(double& a, double& b, double& c) const {
    a = glue_[0];
    b = glue_[1];
    c = glue_[2];
}
void EDGE::set_glue_tolerances(double a, double b, double c) {
    backup();
    glue_[0] = a;
    glue_[1] = b;
    glue_[2] = c;
}
void EDGE::remove_glue_tolerances() {
    if (has_glue()) {
        set_glue_tolerances(-1.0, -1.0, -1.0);
    }
}

ENTITY* EDGE::owner() const {
    return coedge_;
}
void EDGE::set_bound(const QOR::box* b) {
    // With no bound before or after there is nothing to change, so no backup is recorded.
    if (bound_.get() == nullptr && b == nullptr) {
        return;
    }
    backup();
    bound_.set(b);
}

void EDGE::lose() {
    if (is_lost()) {
        return;
    }
    if (geometry_ != nullptr) {
        backup();
        exchange_use(geometry_, static_cast<CURVE*>(nullptr));
    }
    ENTITY::lose();
}

void EDGE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("start", start_);
    out.field("end", end_);
    out.field("coedge", coedge_);
    out.field("geometry", geometry_);
    out.field("sense", sense_);
    out.field("convexity", convexity_);
    // Only a stored range is written; a dump without one means the range comes from the vertices.
    if (has_range_) {
        out.field("range", range_);
    }
    if (has_glue()) {
        out.field("glue0", glue_[0]);
        out.field("glue1", glue_[1]);
        out.field("glue2", glue_[2]);
    }
    if (const QOR::box* b = bound_.get()) {
        out.field("bound", *b);
    }
}

// -------- VERTEX --------

VERTEX::VERTEX(APOINT* point) {
    // No backup() is needed, since the ENTITY constructor has already noted the creation.
    exchange_use(geometry_, point);
}

void VERTEX::set_geometry(APOINT* point, int) {
    backup();
    exchange_use(geometry_, point);
}

QOR::position VERTEX::position() const {
    return geometry_ != nullptr ? geometry_->coords() : QOR::position();
}

EDGE* VERTEX::edge(int i) const {
    return get_half_edge(i).edge;
}

void VERTEX::add_edge(EDGE* e) {
    if (e == nullptr || edge_linked(e)) {
        return;
    }
    // An edge that both starts and ends here is entered as a start, matching the EDGE constructor.
    add_half_edge({e, e->end() == this && e->start() != this});
}

void VERTEX::delete_edge(EDGE* e) {
    if (!edge_linked(e)) {
        return;
    }
    backup();
    // Removes all entries of the edge, whichever end they stand for.
    std::erase_if(links_, [e](const half_edge& h) { return h.edge == e; });
}

bool VERTEX::edge_linked(const EDGE* e) const {
    return std::any_of(links_.begin(), links_.end(),
                       [e](const half_edge& h) { return h.edge == e; });
}

// Replaces the whole list, so links to other edges are dropped too; null leaves the vertex without
// links.
void VERTEX::set_edge(EDGE* e) {
    backup();
    links_.clear();
    if (e != nullptr) {
        links_.push_back({e, e->end() == this && e->start() != this});
    }
}

half_edge VERTEX::get_half_edge(int i) const {
    if (i < 0 || i >= count_edges()) {
        return {};
    }
    return links_[static_cast<std::size_t>(i)];
}

void VERTEX::add_half_edge(const half_edge& h) {
    // Only an equal half edge counts as a duplicate here, whereas add_edge() refuses any edge that
    // is already listed.
    if (h.empty() || std::find(links_.begin(), links_.end(), h) != links_.end()) {
        return;
    }
    backup();
    links_.push_back(h);
}

void VERTEX::delete_half_edge(const half_edge& h) {
    auto it = std::find(links_.begin(), links_.end(), h);
    if (it == links_.end()) {
        return;
    }
    backup();
    // Later entries move down by one, so an index held for edge(i) may then name a different edge.
    links_.erase(it);
}

ENTITY* VERTEX::owner() const {
    return edge(0);
}

void VERTEX::lose() {
    if (is_lost()) {
        return;
    }
    if (geometry_ != nullptr) {
        backup();
        exchange_use(geometry_, static_cast<APOINT*>(nullptr));
    }
    ENTITY::lose();
}

void VERTEX::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("geometry", geometry_);
    for (const half_edge& h : links_) {
        out.field(h.at_end ? "edge_end" : "edge_start", h.edge);
    }
}
