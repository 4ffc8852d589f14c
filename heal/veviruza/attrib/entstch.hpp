#pragma once
// ATTRIB_ZM_ENT_STITCH_EDGE: the stitch attribute of a free edge, on its
// empty base ATTRIB_ZM_ENT_STITCH_BASE.
//
// The stitch search never changes topology: it records here which edge an
// edge is to be joined with (the partner, kept symmetric) and how far apart
// they are (the gap); the stitch aggregate's fix phase merges the recorded
// pairs later. The attribute also caches what the search asks again and
// again: the result of comparing its edge with another edge (shared by both
// edges of a pair), the feet of vertices on its edge, the edge's length and
// a box tolerance.

#include <algorithm>
#include <functional>

#include "heal/veviruza/attrib/at_ent.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"

class EDGE;
class VERTEX;

// One comparison of the owner edge with another edge.
struct zm_gap_size_entry {
    EDGE* edge = nullptr;
    double gap = -1.0;        // -1 when no gap was found
    double deviation = -1.0;  // larger mid-point distance between the curves
    double end_gap = -1.0;    // -1 when the comparison stopped before the ends
    int rejected = 0;         // 1: the pair fails whatever the tolerance

    zm_gap_size_entry() = default;
    zm_gap_size_entry(EDGE* e, double g, double d, double end, int reject)
        : edge(e), gap(g), deviation(d), end_gap(end), rejected(reject) {}
    void reset() { *this = zm_gap_size_entry{}; }
};

// The foot of a vertex on the owner edge.
struct zm_pt_perp_entry {
    VERTEX* vertex = nullptr;
    QOR::position foot;
    int inside = 0;  // 1 when the foot lies strictly inside the edge's range

    zm_pt_perp_entry() = default;
    zm_pt_perp_entry(VERTEX* v, const QOR::position& f, int in) : vertex(v), foot(f), inside(in) {}
    void reset() { *this = zm_pt_perp_entry{}; }
};

// A cache keyed by pointer identity, where adding replaces. The entries sit
// in one vector sorted by key: an edge caches a handful of feet and
// comparisons, asked for again and again, and the attribute is copied
// whole each time a stitch frame backs it up.
template <class Key, class Entry>
class zm_pointer_cache {
  public:
    void add(Key* key, const Entry& entry) {
        const auto it = place_of(key);
        if (it != entries_.end() && it->key == key) {
            it->entry = entry;
        } else {
            entries_.insert(it, slot{key, entry});
        }
    }
    int get(Key* key, Entry& entry) const {
        const auto it = place_of(key);
        if (it == entries_.end() || it->key != key) {
            return 0;
        }
        entry = it->entry;
        return 1;
    }
    int remove(Key* key) {
        const auto it = place_of(key);
        if (it == entries_.end() || it->key != key) {
            return 0;
        }
        entries_.erase(it);
        return 1;
    }
    void reset() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

  private:
    struct slot {
        Key* key;
        Entry entry;
    };
    // The first slot whose key is not below `key`, in a const or a
    // changeable vector alike.
    template <class Slots>
    static auto place_in(Slots& slots, Key* key) {
        return std::lower_bound(slots.begin(), slots.end(), key,
                                [](const slot& s, Key* k) { return std::less<Key*>()(s.key, k); });
    }
    auto place_of(Key* key) const { return place_in(entries_, key); }
    auto place_of(Key* key) { return place_in(entries_, key); }

    qstd::qor_vector<slot> entries_;
};

class ZM_GAP_SIZE_CACHE : public zm_pointer_cache<EDGE, zm_gap_size_entry> {
  public:
    void add_gap_size_entry(const zm_gap_size_entry& e) { add(e.edge, e); }
    int get_gap_size_entry(EDGE* edge, zm_gap_size_entry& e) const { return get(edge, e); }
    int remove_gap_size_entry(EDGE* edge) { return remove(edge); }
};

class ZM_PT_PERP_CACHE : public zm_pointer_cache<VERTEX, zm_pt_perp_entry> {
  public:
    void add_pt_perp_entry(const zm_pt_perp_entry& e) { add(e.vertex, e); }
    int get_pt_perp_entry(VERTEX* vertex, zm_pt_perp_entry& e) const { return get(vertex, e); }
    int remove_pt_perp_entry(VERTEX* vertex) { return remove(vertex); }
};

extern int ATTRIB_ZM_ENT_STITCH_BASE_TYPE;
inline constexpr int ATTRIB_ZM_ENT_STITCH_BASE_LEVEL = 4;

class ATTRIB_ZM_ENT_STITCH_BASE : public ATTRIB_ZM_ENT {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_STITCH_BASE)
  public:
    explicit ATTRIB_ZM_ENT_STITCH_BASE(ENTITY* owner = nullptr);
};

int is_ATTRIB_ZM_ENT_STITCH_BASE(const ENTITY* e);

extern int ATTRIB_ZM_ENT_STITCH_EDGE_TYPE;
inline constexpr int ATTRIB_ZM_ENT_STITCH_EDGE_LEVEL = 5;

class ATTRIB_ZM_ENT_STITCH_EDGE : public ATTRIB_ZM_ENT_STITCH_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_STITCH_EDGE)
  public:
    // Records the edge's end positions; the edge is to be healed after
    // stitching when it is free now.
    explicit ATTRIB_ZM_ENT_STITCH_EDGE(EDGE* edge = nullptr);

    EDGE* edge() const;

    // The partner, kept symmetric: the new partner's attribute points back
    // and the old partner's attribute lets go.
    EDGE* partner_edge() const { return partner_; }
    void set_partner_edge(EDGE* partner);
    // The gap to the partner, set on both attributes of the pair; -1 without
    // a partner.
    void set_gap(double gap);
    // The stored gap; a gap set for an earlier partner is measured again
    // first.
    double gap_size();
    EDGE* get_gap_ref_edge() const { return gap_ref_; }

    QOR::position get_start() const { return start_; }
    QOR::position get_end() const { return end_; }
    void set_start(const QOR::position& p);
    void set_end(const QOR::position& p);
    // The edge's length, computed on first demand.
    double get_len();
    void set_len(double length);
    // The smaller of 1 and a twentieth of the box diagonal of the face of
    // the edge's first coedge, computed on first demand.
    double box_tol();
    void set_box_tol(double tolerance);
    int heal_after_stitch() const { return heal_after_stitch_; }
    // Not backed up: the flag only steers the finishing steps of a stitch.
    void set_heal_after_stitch(int flag) { heal_after_stitch_ = flag; }

    // 1 unless the edge's first coedge has a partner coedge.
    int unshared() const;
    // 1 when the edge has a partner coedge or a recorded partner edge.
    int is_paired() const;

    // Compares the edge with another at the pair tolerance of the two,
    // through the caches of both; 1 when they match, with the gap.
    int analyze(EDGE* other, double tol, double& gap);
    // The comparison at exactly this tolerance: from the caches when their
    // stored values decide it, else computed and stored in both.
    int analyze_using_cache(EDGE* other, double tol, double& gap);
    // Analyses; on a match records the pair and its gap and empties the
    // caches around both edges.
    int pair(EDGE* other, double tol);

    int get_gap_from_cache(EDGE* other, double& gap, double& deviation, double& end_gap,
                           int& rejected) const;
    int add_gap_size_entry_to_cache(EDGE* other, double gap, double deviation, double end_gap,
                                    int rejected);
    // The foot of the vertex on the edge, from the cache or computed and
    // stored; always 1.
    int get_pt_perp_from_cache(VERTEX* vertex, QOR::position& foot, int& inside);
    void reset_cache();
    // Empties the caches of the edges around the edge's and its partner's
    // end vertices, those two edges excepted.
    void reset_cache_for_nearby_edges();
    const ZM_GAP_SIZE_CACHE& gap_cache() const { return gap_cache_; }
    const ZM_PT_PERP_CACHE& foot_cache() const { return foot_cache_; }

    void split_owner(ENTITY* new_piece) override;
    void merge_owner(ENTITY* other, int owner_going) override;
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    // One step of the symmetric relink, on this attribute only.
    EDGE* exchange_partner(EDGE* partner);
    // One step of the symmetric gap set; false when the value was there.
    bool store_gap(double gap);

    EDGE* partner_ = nullptr;
    double gap_ = -1.0;
    EDGE* gap_ref_ = nullptr;
    QOR::position start_;
    QOR::position end_;
    double length_ = -1.0;
    double box_tol_ = -1.0;
    int heal_after_stitch_ = 1;
    // Part of the attribute's state: a backup copies them and roll-back
    // exchanges them with the rest of the state.
    ZM_GAP_SIZE_CACHE gap_cache_;
    ZM_PT_PERP_CACHE foot_cache_;
};

int is_ATTRIB_ZM_ENT_STITCH_EDGE(const ENTITY* e);

ATTRIB_ZM_ENT_STITCH_EDGE* find_edge_stitch_attrib(const EDGE* edge);
// The tolerance at which two edges are compared: tol, raised to the fitting
// tolerance when both ends of the first edge lie on ends of the second, and
// then capped by the maximum stitch tolerance option when that is set.
double zm_edge_pair_tolerance(EDGE* first, EDGE* second, double tol);
// The first edge's attribute's analyze when it has one, else the plain
// comparison of the two edges.
int zm_are_edges_almost_same(EDGE* a, EDGE* b, double tol, double& gap);
