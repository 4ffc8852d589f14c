#pragma once
// heal_stitcher: one stitch run on one body (or on several bodies, combined
// into the first). The caller sets the switches, runs do_stitch, reads the
// status, may ask for the edges left unstitched and for a rich error about
// intersecting lumps, and takes the body back with get_stitch_result.
//
// The body stays the caller's throughout; the stitcher holds a weak
// reference that tells whether it still exists.

#include <cstddef>
#include <memory>

#include "heal/veviruza/SDK/trv_heal_stitch.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/rich_errors.hpp"

class BODY;
class FACE;
class safe_entity_ptr;

// What the last do_stitch found. One of solid, sheet, did_nothing,
// already_stitched, failed and interrupted describes a run that reached a
// body (interrupted may stand with already_stitched); lump_lump_failed comes
// on top of solid, sheet or did_nothing.
struct heal_stitch_status {
    int core_stitch_called = 0;
    int solid = 0;
    int sheet = 0;
    int failed = 0;
    int already_stitched = 0;
    int lump_lump_failed = 0;
    int did_nothing = 0;
    int interrupted = 0;
};

class heal_stitcher {
  public:
    heal_stitcher(BODY* body, double tolerance);
    // Stitches the first body; every further body is combined into it first.
    heal_stitcher(std::size_t count, BODY* const* bodies, double tolerance);
    // Removes the healing attributes from a body still held. Never throws.
    ~heal_stitcher();
    heal_stitcher(const heal_stitcher&) = delete;
    heal_stitcher& operator=(const heal_stitcher&) = delete;

    // 1 unless stitching failed.
    int do_stitch();
    // The body, with healing ended on it; the stitcher lets go of it.
    BODY* get_stitch_result();
    // The free edges left, longest chord first, each with its best partner
    // among the later ones and the gap (null and -1.0 without one). Only
    // after a stitch that ended as a sheet or did nothing; otherwise success
    // with the array untouched.
    outcome get_unstitched_edges(double tolerance,
                                 QOR::qor_array<TRV_HEAL_STITCH::unstitched_edge_pair>& pairs);
    // One rich error naming copies of the two intersecting faces, when an
    // error stream is set and the faces were not reported yet.
    void add_lump_lump_intersect_error();
    // 1 with the two faces when the lump-lump check failed, else 0.
    int lump_lump_intersect_failed(FACE*& f1, FACE*& f2) const;

    RICH_ERROR_LIST* get_internal_error_list() { return &error_list_; }
    BODY* get_body_to_be_stitched() const { return body_; }
    double get_stitching_tolerance() const { return stitching_tolerance_; }

    int stitch_failed() const { return status_.failed; }
    int stitched_to_sheet() const { return status_.sheet; }
    int stitched_to_solid() const { return status_.solid; }
    int already_stitched() const { return status_.already_stitched; }
    int stitch_did_nothing() const { return status_.did_nothing; }
    int stitch_interrupted() const { return status_.interrupted; }
    const heal_stitch_status& status() const { return status_; }

    void set_make_tedges(int on) { make_tedges_ = on; }
    void set_merge_faces(int merge, int flag2, int flag3);
    void set_lump_lump_intersection_check(int on) { lump_lump_check_ = on; }
    void set_do_torus_sphere_orientation_healing(bool on) { torus_sphere_healing_ = on; }
    void set_do_heal_overlaps(bool on) { heal_overlaps_ = on; }

  private:
    void initialize_stitching_status() { status_ = heal_stitch_status{}; }
    // The body, when it still exists.
    BODY* live_body() const;
    // The stitch of a body with free edges, setting the status.
    void run_core_stitch(int free_edges_before);

    BODY* body_ = nullptr;
    std::unique_ptr<safe_entity_ptr> body_guard_;
    double stitching_tolerance_;
    int make_tedges_ = 1;
    int merge_faces_ = 1;
    int merge_flag2_ = 1;
    int merge_flag3_ = 0;
    int lump_lump_check_ = 0;
    bool torus_sphere_healing_ = true;
    bool heal_overlaps_ = true;
    heal_stitch_status status_;
    FACE* intersect_face1_ = nullptr;
    FACE* intersect_face2_ = nullptr;
    RICH_ERROR_LIST error_list_;
};

// The free edges of a body as the stitcher counts them: edges with a curve
// whose first coedge exists, has no partner coedge (a recorded stitch
// partner does not count) and is not a wire coedge.
int heal_stitcher_free_edge_count(BODY* body);
