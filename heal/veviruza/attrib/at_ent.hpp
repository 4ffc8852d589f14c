#pragma once
// ATTRIB_ZM_ENT: the base of the per-entity healing attributes, with a log
// of text lines.

#include "heal/veviruza/attrib/at_zm.hpp"
#include "platform/base/containers.hpp"

class BODY;

// The owned strings of an entity attribute's log. A copy holds copies of
// the strings, so that a copy never shares the list it was copied from.
class zm_log {
  public:
    zm_log() = default;
    zm_log(const zm_log& other);
    zm_log& operator=(const zm_log& other);
    ~zm_log();

    // Appends a copy of the text, making the list on first use.
    void append(const char* text);
    // The list itself; null while nothing was appended.
    VOID_LIST* list() const { return list_; }
    bool empty() const { return list_ == nullptr; }

  private:
    void release();
    void copy_from(const zm_log& other);
    VOID_LIST* list_ = nullptr;
};

extern int ATTRIB_ZM_ENT_TYPE;
inline constexpr int ATTRIB_ZM_ENT_LEVEL = 3;

class ATTRIB_ZM_ENT : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT)
  public:
    explicit ATTRIB_ZM_ENT(ENTITY* owner = nullptr);

    virtual void draw();
    virtual void draw_in_col(int colour);
    // Backs the attribute up, then appends a copy of the text; no limit and
    // no check for repeats.
    virtual void append_to_log(const char* text);
    // The log, null while empty.
    virtual VOID_LIST* get_log_list();

    // The body that owns the attribute's owner, or null.
    BODY* get_owner_body() const;

    int is_deepcopyable() const override { return 0; }
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    zm_log log_;
};

int is_ATTRIB_ZM_ENT(const ENTITY* e);
