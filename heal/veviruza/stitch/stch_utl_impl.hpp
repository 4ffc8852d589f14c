#pragma once
// The small helpers the stitch queries' source files share.

#include <array>
#include <cstddef>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace stch_utl_detail {

// Whether a second edge is a first one moved as a whole: its start s2, end
// t2 and middle m2 lie at one displacement from the first's s1, t1 and m1,
// each within `slack`. Faces moved apart by more than a short edge is long
// leave such copies, and the nearest ends then mislead: the first's start
// may lie nearer to the end of its copy that stands for the first's end.
bool moved_alike(const QOR::position& s1, const QOR::position& t1, const QOR::position& m1,
                 const QOR::position& s2, const QOR::position& t2, const QOR::position& m2,
                 double slack);

// Whether e2 is e1 moved as a whole with its vertex p at e1's start and q at
// its end, within a tenth of the shorter edge.
bool moved_as_a_whole(EDGE* e1, EDGE* e2, VERTEX* p, VERTEX* q);

// The parameter moved by whole periods into [low, high] where it can be.
inline double into_period(const curve& c, double t, const QOR::interval& range) {
    if (!c.periodic()) {
        return t;
    }
    const double period = c.param_period();
    while (t < range.start_pt() && period > 0.0) {
        t += period;
    }
    while (t > range.end_pt() && period > 0.0) {
        t -= period;
    }
    return t;
}

inline bool has_raw_partner(const COEDGE* c) {
    return c != nullptr && c->partner() != nullptr && c->partner() != c;
}

// A fan walk starts only at a manifold or single coedge.
inline bool starts_a_fan(const COEDGE* s) {
    return s->partner() == nullptr || s->partner()->partner() == s;
}

inline bool is_nonmanifold(const COEDGE* c) {
    return c->partner() != nullptr && c->partner()->partner() != c;
}

// The coedges a fan walk has met. Fans are short, so they are kept inline
// while they fit, sparing the walk an allocation.
class visited_coedges {
  public:
    void push_back(COEDGE* c) {
        if (count_ < inline_.size()) {
            inline_[count_] = c;
        } else {
            more_.push_back(c);
        }
        ++count_;
    }
    bool contains(const COEDGE* c) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if ((i < inline_.size() ? inline_[i] : more_[i - inline_.size()]) == c) {
                return true;
            }
        }
        return false;
    }

  private:
    std::array<COEDGE*, 16> inline_{};
    qstd::qor_vector<COEDGE*> more_;
    std::size_t count_ = 0;
};

// Whether the partner p runs along c the same way, as it does where the
// faces of the two disagree in orientation. Coedges of one edge say so by
// their senses; a recorded partner has an edge of its own and is judged by
// where its ends lie.
bool partner_runs_same_way(COEDGE* c, COEDGE* p);

// A coedge of a fan and which of its ends meets the fan's vertex. Partners
// may run either way along their edge, so each coedge reached keeps its
// own end rather than the end the walk started from.
struct fan_coedge {
    COEDGE* coedge = nullptr;
    bool end_at_vertex = false;

    VERTEX* vertex() const { return end_at_vertex ? coedge->end() : coedge->start(); }
    // The coedge of the same loop that meets the vertex too.
    fan_coedge neighbour() const {
        return end_at_vertex ? fan_coedge{coedge->next(), false}
                             : fan_coedge{coedge->previous(), true};
    }
    // The partner p, with the end of it that lies where this coedge's does.
    fan_coedge across(COEDGE* p) const {
        const bool same_way = partner_runs_same_way(coedge, p);
        return {p, same_way ? end_at_vertex : !end_at_vertex};
    }
};

// Walks the coedge fans of v and calls `visit` with every vertex met (v
// itself first); stops early when `visit` answers true.
template <class Visit>
bool walk_vertex_fans(VERTEX* v, Visit visit) {
    if (visit(v)) {
        return true;
    }
    for (int i = 0;; ++i) {
        EDGE* edge = v->edge(i);
        if (edge == nullptr) {
            return false;
        }
        COEDGE* s = edge->coedge();
        if (s == nullptr || !starts_a_fan(s)) {
            continue;
        }
        if (s->end() != v && s->start() != v) {
            continue;
        }
        const fan_coedge first{s, s->end() == v};
        visited_coedges visited;
        auto seen = [&visited](COEDGE* c) { return visited.contains(c); };
        // One way round: across the coedge's neighbour at v to its partner.
        bool go_back = true;
        fan_coedge c = first;
        while (true) {
            visited.push_back(c.coedge);
            if (visit(c.vertex())) {
                return true;
            }
            const fan_coedge n = c.neighbour();
            COEDGE* next = zm_get_partner_coedge(n.coedge);
            if (next == s || (next != nullptr && seen(next))) {
                go_back = false;
                break;
            }
            if (next == nullptr || next == n.coedge || is_nonmanifold(next)) {
                break;
            }
            c = n.across(next);
        }
        if (!go_back) {
            continue;
        }
        // The other way round: across the coedge's partner to its neighbour.
        c = first;
        while (true) {
            if (c.coedge != s) {
                visited.push_back(c.coedge);
                if (visit(c.vertex())) {
                    return true;
                }
            }
            COEDGE* p = zm_get_partner_coedge(c.coedge);
            if (p == nullptr || p == c.coedge) {
                break;
            }
            const fan_coedge n = c.across(p).neighbour();
            if (n.coedge == nullptr || n.coedge == s || seen(n.coedge) ||
                is_nonmanifold(n.coedge)) {
                break;
            }
            c = n;
        }
    }
}

}  // namespace stch_utl_detail
