#pragma once
// The snap and edge-comparison attributes: small healing attributes that
// outside code attaches to an entity to record a changed-curve value, a snap
// counter with a name, a count with a face, or a degree with two faces and a
// state. The component creates none of them; they come from their public
// constructors, from restore and from the kernel's copies of their owners.
//
// All save every field but the name and the neighbour list of
// ATTRIB_ZM_NO_FACE_SNAP. Face pointers refer to faces the attribute does
// not own; they travel as indices of the copy list and of the saved list,
// and come back only as faces (anything else raises the bad-entity error).

#include "heal/veviruza/attrib/at_zm.hpp"

class FACE;

inline constexpr int ATTRIB_ZM_SNAP_LEVEL = 3;

extern int ATTRIB_ZM_EDGE_COMP_TYPE;
extern int ATTRIB_ZM_SCALE_SNAP_TYPE;
extern int ATTRIB_ZM_NO_FACE_SNAP_TYPE;
extern int ATTRIB_ZM_FACE_SNAP_TYPE;
extern int ATTRIB_ZM_EDGE_FACE_SNAP_TYPE;
extern int ATTRIB_ZM_INITIAL_EDGE_SNAP_TYPE;

// What the edge-comparison and the scale snap share: one changed-curve
// value. Not a class of its own in the kernel's type tree: both leaves sit
// directly below ATTRIB_ZM there.
class zm_changed_curve_attrib : public ATTRIB_ZM {
  public:
    int changed_curve() const { return changed_curve_; }

    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  protected:
    zm_changed_curve_attrib(ENTITY* owner, int changed_curve)
        : ATTRIB_ZM(owner), changed_curve_(changed_curve) {}
    void store_changed_curve(int changed_curve);
    // The leaf's save name and level, the ATTRIB_ZM part, then the value.
    void save_as(entity_writer& out, const char* save_name) const;
    void restore_as(entity_reader& in, const char* save_name);

  private:
    int changed_curve_ = 0;
};

class ATTRIB_ZM_EDGE_COMP : public zm_changed_curve_attrib {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_EDGE_COMP)
  public:
    explicit ATTRIB_ZM_EDGE_COMP(ENTITY* owner = nullptr, int changed_curve = 0)
        : zm_changed_curve_attrib(owner, changed_curve) {}

    void set_curve(int changed_curve) { store_changed_curve(changed_curve); }
};

class ATTRIB_ZM_SCALE_SNAP : public zm_changed_curve_attrib {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_SCALE_SNAP)
  public:
    explicit ATTRIB_ZM_SCALE_SNAP(ENTITY* owner = nullptr, int changed_curve = 0)
        : zm_changed_curve_attrib(owner, changed_curve) {}
};

class ATTRIB_ZM_NO_FACE_SNAP : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_NO_FACE_SNAP)
  public:
    // Room for the name and its terminating zero.
    static constexpr int name_capacity = 16;

    explicit ATTRIB_ZM_NO_FACE_SNAP(ENTITY* owner = nullptr, int snap_count = 0);

    int no_snaps() const { return snap_count_; }
    void set_snap(int count);
    void add_snap();
    void sub_snap();
    void decr_snap();
    // The attribute's own buffer of name_capacity characters, always
    // zero-terminated; a caller must not write past it.
    char* get_name() { return name_; }
    // Keeps at most name_capacity - 1 characters of the name; a null name
    // leaves the name as it was.
    void set_name(const char* name);
    // Not owned by the attribute; nothing in the component sets it.
    ENTITY_LIST* get_nbr_tgtl_list() const { return nbr_tgtl_list_; }

    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    // Copies the snap count only: the copy's name is empty.
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    int snap_count_ = 0;
    char name_[name_capacity] = {};
    ENTITY_LIST* nbr_tgtl_list_ = nullptr;
};

class ATTRIB_ZM_FACE_SNAP : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_FACE_SNAP)
  public:
    explicit ATTRIB_ZM_FACE_SNAP(ENTITY* owner = nullptr, int count = 0, FACE* face = nullptr);

    int count() const { return count_; }
    FACE* get_face() const { return face_; }
    void set_count(int count);
    void set_face(FACE* face);

    int is_deepcopyable() const override { return 0; }
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    int count_ = 0;
    FACE* face_ = nullptr;
};

// The fields the two edge snaps share, in their save order.
struct zm_edge_snap_fields {
    int deg = 0;
    FACE* first = nullptr;
    FACE* second = nullptr;
    int state = 0;
};

// What the edge-face snap and the initial edge snap share; like
// zm_changed_curve_attrib, not a class of the kernel's type tree. They differ
// in the state reset_state gives.
class zm_edge_snap_attrib : public ATTRIB_ZM {
  public:
    int get_deg() const { return fields_.deg; }
    FACE* get_face() const { return fields_.first; }
    FACE* get_other_face() const { return fields_.second; }
    int get_state() const { return fields_.state; }
    void set_deg(int deg);
    void set_face1(FACE* face);
    void set_face2(FACE* face);

    int is_deepcopyable() const override { return 0; }
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;
    void dump_fields(model_dump_writer& out) const override;

  protected:
    zm_edge_snap_attrib(ENTITY* owner, const zm_edge_snap_fields& fields)
        : ATTRIB_ZM(owner), fields_(fields) {}
    void store_state(int state);
    void save_as(entity_writer& out, const char* save_name) const;
    void restore_as(entity_reader& in, const char* save_name);

  private:
    zm_edge_snap_fields fields_;
};

class ATTRIB_ZM_EDGE_FACE_SNAP : public zm_edge_snap_attrib {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_EDGE_FACE_SNAP)
  public:
    explicit ATTRIB_ZM_EDGE_FACE_SNAP(ENTITY* owner = nullptr, int deg = 0, FACE* first = nullptr,
                                      FACE* second = nullptr, int state = 0)
        : zm_edge_snap_attrib(owner, {deg, first, second, state}) {}

    // The state of an edge-face snap starts again from 1.
    void reset_state() { store_state(1); }
};

class ATTRIB_ZM_INITIAL_EDGE_SNAP : public zm_edge_snap_attrib {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_INITIAL_EDGE_SNAP)
  public:
    explicit ATTRIB_ZM_INITIAL_EDGE_SNAP(ENTITY* owner = nullptr, int deg = 0,
                                         FACE* first = nullptr, FACE* second = nullptr,
                                         int state = 0)
        : zm_edge_snap_attrib(owner, {deg, first, second, state}) {}

    void set_state(int state) { store_state(state); }
    // The state of an initial edge snap starts again from 0.
    void reset_state() { store_state(0); }
};

int is_ATTRIB_ZM_EDGE_COMP(const ENTITY* e);
int is_ATTRIB_ZM_SCALE_SNAP(const ENTITY* e);
int is_ATTRIB_ZM_NO_FACE_SNAP(const ENTITY* e);
int is_ATTRIB_ZM_FACE_SNAP(const ENTITY* e);
int is_ATTRIB_ZM_EDGE_FACE_SNAP(const ENTITY* e);
int is_ATTRIB_ZM_INITIAL_EDGE_SNAP(const ENTITY* e);
