#pragma once
// TRV_HEAL_STITCH: the public object that stitches one body, or several
// bodies combined into one, into shells and solids. A thin journalled layer
// over one heal_stitcher, which does all the work; its script variable in
// the journal is always "shs".

#include <cstddef>
#include <memory>

#include "platform/base/containers.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/journal.hpp"
#include "platform/kernel/rich_errors.hpp"

class BODY;
class EDGE;
class HISTORY_STREAM;
class heal_stitcher;

class TRV_HEAL_STITCH : public TRV, public TRV_RICH_ERROR_INTERFACE {
  public:
    enum stitch_result {
        stitch_result_none = 0,
        stitch_result_already_stitched = 1,
        stitch_result_solid = 2,
        stitch_result_sheet = 3,
        stitch_result_did_nothing = 4,
        stitch_result_failed = 5,
        stitch_result_lump_lump_intersection = 6,
        stitch_result_interrupted = 8,
    };

    // A free edge left after stitching, its best partner among the free
    // edges (null when none) and the gap between them (-1.0 when none).
    class unstitched_edge_pair {
      public:
        unstitched_edge_pair() = default;
        unstitched_edge_pair(EDGE* edge1, EDGE* edge2, double gap)
            : edge1_(edge1), edge2_(edge2), gap_(gap) {}

        EDGE* edge1() const { return edge1_; }
        EDGE* edge2() const { return edge2_; }
        double gap() const { return gap_; }
        void set_edge1(EDGE* edge) { edge1_ = edge; }
        void set_edge2(EDGE* edge) { edge2_ = edge; }
        void set_gap(double gap) { gap_ = gap; }

      private:
        EDGE* edge1_ = nullptr;
        EDGE* edge2_ = nullptr;
        double gap_ = -1.0;
    };

    TRV_HEAL_STITCH(BODY* body, double tol);
    // The first body is stitched; the others are combined into it first.
    TRV_HEAL_STITCH(std::size_t n, BODY* const* bodies, double tol);
    ~TRV_HEAL_STITCH() override;

    // Runs the stitch and answers what it found; every failure is reported
    // through the result.
    stitch_result do_stitch();
    // The same, interruptible, with failures (5, 6) and interrupts (8) also
    // as a failed outcome.
    outcome do_stitch(stitch_result& result);
    // Hands the stitched body back with healing ended on it; later calls
    // answer null.
    BODY* get_stitch_result() const;
    outcome get_unstitched_edges(double tol, QOR::qor_array<unstitched_edge_pair>& pairs);

    void set_make_tedges(bool on);
    void set_merge_faces(bool merge, bool flag2, bool flag3);
    void set_lump_lump_intersection_check(bool on);
    double get_stitching_tolerance() const;
    heal_stitcher* get_internal() const { return stitcher_.get(); }

    std::size_t num_rich_errors() const override;
    const TRV_RICH_ERROR* get_nth_rich_error(std::size_t n) const override;
    outcome enable_new_rich_errors(HISTORY_STREAM* stream) override;
    HISTORY_STREAM* get_new_rich_error_stream() const override;
    RICH_ERROR_LIST* internal_error_list() const override;

  private:
    std::unique_ptr<heal_stitcher> stitcher_;
};

// The result code for a stitcher's status, flags tested in the order
// interrupted, failed, lump-lump, solid, sheet, already stitched, did
// nothing. On lump-lump the stitcher's rich error is added first.
TRV_HEAL_STITCH::stitch_result trv_stitch_result_of(heal_stitcher& stitcher);
// The outcome of the interruptible do_stitch for a result code.
outcome trv_stitch_outcome_of(TRV_HEAL_STITCH::stitch_result result);
