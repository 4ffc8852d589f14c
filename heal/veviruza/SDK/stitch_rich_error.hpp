#pragma once
// TRV_STITCH_RICH_ERROR: the rich error a stitch reports when two lumps of
// the stitched body intersect. Its record names copies of the two faces
// (kept in the error stream), which the stitcher fills in.

#include <memory>

#include "platform/kernel/rich_errors.hpp"

struct stitch_rich_error_internal {
    TRV_RICH_ERROR_ENTITY entity;
    TRV_RICH_ERROR_FACE face1;
    TRV_RICH_ERROR_FACE face2;
    int error_code = 0;
};

class TRV_STITCH_RICH_ERROR : public TRV_RICH_ERROR {
  public:
    enum error_code { error_lump_lump_intersection = 0 };

    explicit TRV_STITCH_RICH_ERROR(error_code code);
    ~TRV_STITCH_RICH_ERROR() override;
    // Each copy owns a record of its own, so that both can be destroyed.
    TRV_STITCH_RICH_ERROR(const TRV_STITCH_RICH_ERROR& other);
    TRV_STITCH_RICH_ERROR& operator=(const TRV_STITCH_RICH_ERROR& other);

    error_code get_error_code() const;
    // The record, for the stitcher to fill.
    stitch_rich_error_internal* get_internal() const;
    // Both face records when both hold a face; otherwise the arguments are
    // left as they were.
    void get_intersecting_faces(TRV_RICH_ERROR_FACE*& face1, TRV_RICH_ERROR_FACE*& face2) const;

  private:
    std::unique_ptr<stitch_rich_error_internal> internal_;
};
