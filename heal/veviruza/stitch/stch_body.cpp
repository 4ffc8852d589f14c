// The single-body stitch: each face against the faces whose boxes meet its
// own, found through a range tree of the faces' boxes.
#include "heal/veviruza/stitch/stch_body.hpp"

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/face_box_query_impl.hpp"
#include "heal/veviruza/stitch/range_tree.hpp"
#include "heal/veviruza/stitch/stch_body_impl.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_pass_faces.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/euler/flatten.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

using namespace stch_body_detail;

namespace {

// Collects the faces whose stored (widened) boxes overlap the query face's
// box, in the order the tree meets them, the query face itself left out.
class FaceTraverserContext : public face_box_query_context {
  public:
    FaceTraverserContext(const QOR::box& query, FACE* face, ENTITY_LIST& faces, double x)
        : face_box_query_context(query), face_(face), faces_(faces), x_(x) {}

    int visit_entry(const QOR::box& entry_box, FACE* payload) override {
        if (payload != face_ && zm_face_boxes_overlap(entry_box, query(), x_) != 0) {
            faces_.add(payload);
        }
        return 1;
    }

  private:
    FACE* face_;
    ENTITY_LIST& faces_;
    double x_;
};

// The edges of each face, read when first asked for and read again only
// when a split or a rejoin changed them.
class face_edge_map {
  public:
    ENTITY_LIST& edges(FACE* face) {
        auto found = map_.find(face);
        if (found != map_.end()) {
            return found->second;
        }
        ENTITY_LIST& list = map_[face];
        get_edges(face, list);
        return list;
    }
    // Whether the face's edges, as edges() would answer them now, include
    // one that is not shared; the map is left as it was.
    bool has_free_edge(FACE* face) const {
        auto found = map_.find(face);
        ENTITY_LIST read;
        if (found == map_.end()) {
            get_edges(face, read);
        }
        const ENTITY_LIST& list = found == map_.end() ? read : found->second;
        for (int i = 0; i < list.count(); ++i) {
            if (list[i] != nullptr && zm_is_edge_shared(static_cast<EDGE*>(list[i])) == 0) {
                return true;
            }
        }
        return false;
    }
    ENTITY_LIST& refresh(FACE* face) {
        ENTITY_LIST& list = map_[face];
        list.clear();
        get_edges(face, list);
        return list;
    }

  private:
    qstd::qor_unordered_map<FACE*, ENTITY_LIST> map_;
};

// Whether the face is compared with itself at this pass: its free edges
// that meet one another (the sides of a seam) pair only in the passes at
// the minimum tolerance.
bool pairs_with_itself(double x, const ntq_stitch_options* options) {
    const double min_tol = options == nullptr ? 0.0 : options->min_tol;
    if (!(x > min_tol)) {
        return true;
    }
    return !version_below(bv::v2210300) && !(x > min_tol + 2.0 * QOR::get_resmch());
}

// One pass of the stitch over one body.
class single_body_stitch {
  public:
    single_body_stitch(BODY* body, double x, ntq_stitch_results* results,
                       ntq_stitch_options* options)
        : body_(body), x_(x), results_(results), options_(options), cache_(x) {}

    int run() {
        ENTITY_LIST faces;
        get_faces(body_, faces);
        // The query boxes are taken with the stored ones, before the pass
        // edits anything: the kernel computes a face's box again after any
        // change of geometry in the model, and splits and joins leave the
        // faces' extents as they were.
        qstd::qor_vector<QOR::box> query_boxes;
        query_boxes.reserve(static_cast<std::size_t>(faces.count()));
        for (int i = 0; i < faces.count(); ++i) {
            auto* face = static_cast<FACE*>(faces[i]);
            tree_.insert(cache_.get_entity_box(face, x_), face);
            query_boxes.push_back(get_face_box(face));
        }
        {
            const stch_pass_faces::scope near_faces(tree_);
            for (int i = 0; i < faces.count(); ++i) {
                stitch_face(static_cast<FACE*>(faces[i]), query_boxes[static_cast<std::size_t>(i)]);
            }
        }
        tree_.clear();
        return paired_;
    }

  private:
    void stitch_face(FACE* f, const QOR::box& query_box) {
        // A face without a free edge has nothing to offer any pair: once
        // the schedule's early passes have stitched most faces, this spares
        // their queries and comparisons.
        if (!edges_.has_free_edge(f)) {
            return;
        }
        ENTITY_LIST candidates;
        candidates.add(f);
        FaceTraverserContext context(query_box, f, candidates, x_);
        tree_.query(context);
        for (int i = 0; i < candidates.count(); ++i) {
            auto* g = static_cast<FACE*>(candidates[i]);
            if (g != f || pairs_with_itself(x_, options_)) {
                stitch_face_pair(f, g);
            }
        }
    }

    void stitch_face_pair(FACE* f, FACE* g) {
        const QOR::box f_box = cache_.get_entity_box(f, x_);
        const QOR::box g_box = cache_.get_entity_box(g, x_);
        ENTITY_LIST u;  // free edges of f in g's box, and their vertices o
        ENTITY_LIST o;
        ENTITY_LIST t;  // free edges of g in f's box, and their vertices m
        ENTITY_LIST m;
        // Without free edges on both sides nothing can be matched, split or
        // paired: most face pairs end here once their faces were stitched.
        zm_collect_free_edges_of_list_in_box(edges_.edges(f), g_box, cache_, u, o, x_);
        if (u.count() == 0) {
            return;
        }
        zm_collect_free_edges_of_list_in_box(edges_.edges(g), f_box, cache_, t, m, x_);
        if (t.count() == 0) {
            return;
        }

        ENTITY_LIST VA;
        ENTITY_LIST VB;
        match_mutually_closest(u, o, t, m, g == f, VA, VB);
        split_at_feet(o, t, g, true, VA, VB);
        split_at_feet(m, u, f, false, VA, VB);

        ENTITY_LIST EA;
        ENTITY_LIST EB;
        zm_pair_free_edges_of_matched_vertices(VA, VB, EA, EB, options_);
        record_pairs(EA, EB);

        if (rejoin_unused_splits(split_vertices_, cache_)) {
            edges_.refresh(f);
            edges_.refresh(g);
        }
    }

    // Each vertex of o with its closest vertex of m, when that one's
    // closest vertex of o is the same vertex again. Between two faces an
    // end of an edge (of u) whose copy (of t) moved as a whole is matched
    // with the copy's end instead, and a vertex of m that such an end
    // stands for is no other vertex's closest.
    void match_mutually_closest(const ENTITY_LIST& u, const ENTITY_LIST& o, const ENTITY_LIST& t,
                                const ENTITY_LIST& m, bool same_face, ENTITY_LIST& VA,
                                ENTITY_LIST& VB) const {
        const int allow_self = same_face ? 1 : 0;
        const ENTITY_LIST none;
        const edge_copy_matches copies(same_face ? none : u, o, t, m, x_);
        for (int i = 0; i < o.count(); ++i) {
            auto* a = static_cast<VERTEX*>(o[i]);
            if (VERTEX* copy_end = copies.partner_of_a(a)) {
                if (!VA.contains(a) && !VB.contains(copy_end)) {
                    VA.add(a);
                    VB.add(copy_end);
                }
                continue;
            }
            VERTEX* b = nullptr;
            VERTEX* back = nullptr;
            if (get_closest_vertex_from_list(a, m, b, x_, allow_self) == 0 || copies.taken_b(b) ||
                get_closest_vertex_from_list(b, o, back, x_, allow_self) == 0) {
                continue;
            }
            if (zm_are_vertices_same(back, a) != 0 && zm_are_vertices_same(a, back) != 0 &&
                !VA.contains(a) && !VB.contains(b)) {
                VA.add(a);
                VB.add(b);
            }
        }
    }

    // Each vertex of `vertices` not yet matched splits the nearest edge of
    // `edges` (edges of `face`, the other side's) at its foot, and is
    // matched with the new vertex there. The vertices are f's (matched
    // into VA) when `of_first_face`, else g's (into VB).
    void split_at_feet(const ENTITY_LIST& vertices, ENTITY_LIST& edges, FACE* face,
                       bool of_first_face, ENTITY_LIST& VA, ENTITY_LIST& VB) {
        const ENTITY_LIST& own = of_first_face ? VA : VB;
        const foot_split_rules rules{of_first_face ? VB : VA, false, !version_below(bv::v2140000)};
        for (int i = 0; i < vertices.count(); ++i) {
            auto* v = static_cast<VERTEX*>(vertices[i]);
            if (own.contains(v)) {
                continue;
            }
            EDGE* piece = nullptr;
            VERTEX* foot = split_nearest_edge_at_foot(v, edges, edges, rules, x_, options_, cache_,
                                                      results_, split_vertices_, piece);
            if (foot == nullptr) {
                continue;
            }
            VA.add(of_first_face ? v : foot);
            VB.add(of_first_face ? foot : v);
            edges_.refresh(face);
        }
    }

    void record_pairs(const ENTITY_LIST& EA, const ENTITY_LIST& EB) {
        if (EA.count() == 0) {
            return;
        }
        // Nothing in a pass makes subshells, so one flattening serves all
        // the pairs after it.
        if (!flattened_) {
            flatten_body(body_);
            flattened_ = true;
        }
        for (int j = 0; j < EA.count(); ++j) {
            auto* ea = static_cast<EDGE*>(EA[j]);
            auto* eb = static_cast<EDGE*>(EB[j]);
            if (zm_is_edge_shared(ea) != 0 || zm_is_edge_shared(eb) != 0) {
                continue;
            }
            ENTITY_LIST no_faces;
            if (zm_stitch_coedge_pair(ea->coedge(), eb->coedge(), 0.0, 0, options_, 1, &no_faces,
                                      &split_vertices_) == 1 ||
                zm_exchange_seam_for_folds(ea->coedge(), eb->coedge(), options_) == 1) {
                paired_ = 1;
            }
        }
    }

    BODY* body_;
    double x_;
    ntq_stitch_results* results_;
    ntq_stitch_options* options_;
    boxCache cache_;
    i_range_tree<FACE*> tree_;
    face_edge_map edges_;
    ENTITY_LIST split_vertices_;
    bool flattened_ = false;
    int paired_ = 0;
};

}  // namespace

int zm_stitch_single_body(BODY* body, double x, ntq_stitch_results* results,
                          ntq_stitch_options* options) {
    if (body == nullptr) {
        return 0;
    }
    return single_body_stitch(body, x, results, options).run();
}
