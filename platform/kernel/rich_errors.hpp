#pragma once
// Rich errors: records that tell a caller which entities an operation could
// not handle, beyond the error number of its outcome. They are reports, not
// model state: a list of them takes no part in roll-back.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/base/errors.hpp"
#include "platform/base/memory.hpp"
#include "platform/kernel/entity_list.hpp"

class FACE;
class HISTORY_STREAM;

class TRV_RICH_ERROR : public QOR::QOR_heap {
  public:
    TRV_RICH_ERROR() = default;
    virtual ~TRV_RICH_ERROR();
    TRV_RICH_ERROR(const TRV_RICH_ERROR&) = default;
    TRV_RICH_ERROR& operator=(const TRV_RICH_ERROR&) = default;
};

// The entity record of a rich error; made empty.
class TRV_RICH_ERROR_ENTITY : public QOR::QOR_heap {
  public:
    TRV_RICH_ERROR_ENTITY() = default;
    virtual ~TRV_RICH_ERROR_ENTITY();
    TRV_RICH_ERROR_ENTITY(const TRV_RICH_ERROR_ENTITY&) = default;
    TRV_RICH_ERROR_ENTITY& operator=(const TRV_RICH_ERROR_ENTITY&) = default;
};

// A face named by a rich error, with a flag the reporter sets.
class TRV_RICH_ERROR_FACE : public TRV_RICH_ERROR_ENTITY {
  public:
    TRV_RICH_ERROR_FACE() = default;
    TRV_RICH_ERROR_FACE(FACE* face, bool flag) : face_(face), flag_(flag) {}

    FACE* face() const { return face_; }
    bool flag() const { return flag_; }
    void set_face(FACE* face) { face_ = face; }
    void set_flag(bool flag) { flag_ = flag; }

  private:
    FACE* face_ = nullptr;
    bool flag_ = false;
};

// The rich errors of one operation. It owns its errors and remembers which
// entities it has reported already.
class RICH_ERROR_LIST {
  public:
    RICH_ERROR_LIST() = default;
    ~RICH_ERROR_LIST();
    RICH_ERROR_LIST(const RICH_ERROR_LIST&) = delete;
    RICH_ERROR_LIST& operator=(const RICH_ERROR_LIST&) = delete;

    // The stream that receives the copies of reported geometry; null when none.
    HISTORY_STREAM* get_error_stream() const { return error_stream_; }
    void set_error_stream(HISTORY_STREAM* stream) { error_stream_ = stream; }

    bool is_reported(const ENTITY* entity) const;
    void add_reported(ENTITY* entity);
    const ENTITY_LIST& reported_entities() const { return reported_; }

    // Takes the error over; null is ignored.
    void add_error(TRV_RICH_ERROR* error);
    int num_errors() const { return static_cast<int>(errors_.size()); }
    // The n-th error, or null when n is out of range.
    TRV_RICH_ERROR* get_nth_error(int n) const;
    void clear();

  private:
    HISTORY_STREAM* error_stream_ = nullptr;
    ENTITY_LIST reported_;
    std::vector<std::unique_ptr<TRV_RICH_ERROR>> errors_;
};

// What an interface object that collects rich errors offers: the errors so
// far, and the stream that receives the geometry of new ones.
class TRV_RICH_ERROR_INTERFACE {
  public:
    virtual ~TRV_RICH_ERROR_INTERFACE() = default;
    virtual std::size_t num_rich_errors() const = 0;
    virtual const TRV_RICH_ERROR* get_nth_rich_error(std::size_t n) const = 0;
    virtual outcome enable_new_rich_errors(HISTORY_STREAM* stream) = 0;
    virtual HISTORY_STREAM* get_new_rich_error_stream() const = 0;
    virtual RICH_ERROR_LIST* internal_error_list() const = 0;

  protected:
    TRV_RICH_ERROR_INTERFACE() = default;
    TRV_RICH_ERROR_INTERFACE(const TRV_RICH_ERROR_INTERFACE&) = default;
    TRV_RICH_ERROR_INTERFACE& operator=(const TRV_RICH_ERROR_INTERFACE&) = default;
};
