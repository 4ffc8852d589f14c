/*
 * Holds the details of a stitch error in a record that each error object owns alone. The stitcher
 * fills the record through get_internal, and the getters read it back.
 */
#include "heal/veviruza/SDK/stitch_rich_error.hpp"

#include "platform/base/timers.hpp"

TRV_STITCH_RICH_ERROR::TRV_STITCH_RICH_ERROR(error_code code)
    : internal_(std::make_unique<stitch_rich_error_internal>()) {
    report_sdk_entry_and_exit report("TRV_STITCH_RICH_ERROR::TRV_STITCH_RICH_ERROR");
    internal_->error_code = code;
}

TRV_STITCH_RICH_ERROR::~TRV_STITCH_RICH_ERROR() {
    report_sdk_entry_and_exit report("TRV_STITCH_RICH_ERROR::~TRV_STITCH_RICH_ERROR");
}

// A unique_ptr cannot be copied, so the record itself is cloned.
TRV_STITCH_RICH_ERROR::TRV_STITCH_RICH_ERROR(const TRV_STITCH_RICH_ERROR& other)
    : TRV_RICH_ERROR(other),
      internal_(std::make_unique<stitch_rich_error_internal>(*other.internal_)) {}

TRV_STITCH_RICH_ERROR& TRV_STITCH_RICH_ERROR::operator=(const TRV_STITCH_RICH_ERROR& other) {
    // Copies into the existing record, so pointers taken earlier from get_internal or
    // get_intersecting_faces stay valid.
    if (this != &other) {
        TRV_RICH_ERROR::operator=(other);
        *internal_ = *other.internal_;
    }
    return *this;
}

TRV_STITCH_RICH_ERROR::error_code TRV_STITCH_RICH_ERROR::get_error_code() const {
    report_sdk_entry_and_exit report("TRV_STITCH_RICH_ERROR::get_error_code");
    return static_cast<error_code>(internal_->error_code);
}

stitch_rich_error_internal* TRV_STITCH_RICH_ERROR::get_internal() const {
    report_sdk_entry_and_exit report("TRV_STITCH_RICH_ERROR::get_internal");
    return internal_.get();
}

void TRV_STITCH_RICH_ERROR::get_intersecting_faces(TRV_RICH_ERROR_FACE*& face1,
                                                   TRV_RICH_ERROR_FACE*& face2) const {
    report_sdk_entry_and_exit report("TRV_STITCH_RICH_ERROR::get_intersecting_faces");
    // The pointers handed out lead into this object's record and live no longer than it does.
    // Callers should set theirs to null first to recognise the unfilled case.
    if (internal_->face1.face() != nullptr && internal_->face2.face() != nullptr) {
        face1 = &internal_->face1;
        face2 = &internal_->face2;
    }
}
