#pragma once
// The attributes that tie model entities to the solver's graph:
// ATTRIB_ZM_SURFACE_SNAP on a SURFACE and ATTRIB_ZM_VERTEX_SNAP on a VERTEX
// point to the node made for that surface or vertex, so that the solver
// finds a surface's node from the surface and the node finds its surface as
// the attribute's owner. ATTRIB_ZM_FACE_MARKER lists faces on a SURFACE.
//
// A snap attribute is one user of its node: it takes a use when made with
// the node and gives it back when lost. Losing the attribute also clears the
// node's reference to it, so that a node never refers to a lost attribute.
// The node is not saved (a restored attribute has none) and a save of the
// model does not take the node along; a copy of the model copies it.

#include <cstdint>

#include "heal/veviruza/attrib/at_zm.hpp"
#include "platform/base/containers.hpp"
#include "platform/kernel/entity_list.hpp"

class FACE;
class SURFACE;
class VERTEX;
class ZM_GNode;
class ZM_SurfSnap;

// The node reference of a snap attribute, with its use, and the steps of
// the copy protocol that concern it. A plain value: backup copies share it.
class zm_snap_node_ref {
  public:
    ZM_GNode* get() const { return node_; }
    // Takes a use of the node (none for null).
    void attach(ZM_GNode* node);
    // Gives the use back, without losing the node, and forgets the node.
    void detach();
    // The node joins copies, never saves.
    void scan(ENTITY_LIST& list, SCAN_TYPE reason) const;
    // The pointer becomes its index in the list (-1 when absent or null).
    void to_index(const ENTITY_LIST& list, const zm_snap_node_ref& from);
    // A restored attribute has no node: the null index for the fix-up.
    void set_restored();
    // The index becomes the entity of the array, which must be of the type
    // at the level (the kernel's bad-entity error otherwise).
    void fix(ENTITY* array[], int count, int level, int type);
    // After a copy's fix-up, the copied node gains the copied attribute's
    // use; a restored attribute has no node.
    void take_copy_use(SCAN_TYPE reason);

  private:
    ZM_GNode* node_ = nullptr;
};

extern int ATTRIB_ZM_SURFACE_SNAP_TYPE;
inline constexpr int ATTRIB_ZM_SURFACE_SNAP_LEVEL = 3;

class ATTRIB_ZM_SURFACE_SNAP : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_SURFACE_SNAP)
  public:
    // An attribute without a node.
    explicit ATTRIB_ZM_SURFACE_SNAP(SURFACE* surface = nullptr);

    // The surface's attribute of this class (not of a subclass), or null.
    static ATTRIB_ZM_SURFACE_SNAP* get_snap_node(const SURFACE* surface);
    ZM_SurfSnap* get_zm_surf_snap() const;
    // Backed up: the node forgets this attribute; the attribute keeps its
    // node and its use.
    void free_surf_snap();

    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    void lose() override;
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

  protected:
    friend class ZM_SurfSnap;
    // The node's own attribute, made by the node's constructor.
    ATTRIB_ZM_SURFACE_SNAP(SURFACE* surface, ZM_SurfSnap* node);

  private:
    zm_snap_node_ref node_;
};

int is_ATTRIB_ZM_SURFACE_SNAP(const ENTITY* e);

extern int ATTRIB_ZM_VERTEX_SNAP_TYPE;
inline constexpr int ATTRIB_ZM_VERTEX_SNAP_LEVEL = 3;

// The vertex nodes of the unstable-vertex stage derive from ZM_GNode; the
// attribute accepts any node but a surface node.
class ATTRIB_ZM_VERTEX_SNAP : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_VERTEX_SNAP)
  public:
    explicit ATTRIB_ZM_VERTEX_SNAP(VERTEX* vertex = nullptr);
    // The vertex node's own attribute, made by the node's constructor.
    ATTRIB_ZM_VERTEX_SNAP(VERTEX* vertex, ZM_GNode* node);

    static ATTRIB_ZM_VERTEX_SNAP* get_snap_node(const VERTEX* vertex);
    ZM_GNode* get_zm_vert_snap() const { return node_.get(); }
    // Backed up with the node; the attribute keeps its node and its use.
    void free_vert_snap();

    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    void lose() override;
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    zm_snap_node_ref node_;
};

int is_ATTRIB_ZM_VERTEX_SNAP(const ENTITY* e);

extern int ATTRIB_ZM_FACE_MARKER_TYPE;
inline constexpr int ATTRIB_ZM_FACE_MARKER_LEVEL = 3;

// The faces are not saved: a restored marker lists none.
class ATTRIB_ZM_FACE_MARKER : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_FACE_MARKER)
  public:
    explicit ATTRIB_ZM_FACE_MARKER(SURFACE* surface = nullptr, FACE* face = nullptr);

    // Backed up.
    void add_face(FACE* face);
    // Backed up: the list, for change.
    ENTITY_LIST& faces();
    const ENTITY_LIST& face_list() const { return faces_; }
    // Appends the index in the list of every face of the other marker; the
    // fix-up turns them into the copied faces.
    void copy_from(const ENTITY_LIST& list, const ATTRIB_ZM_FACE_MARKER* other);

    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    ENTITY_LIST faces_;
    // Between a copy and its fix-up: the copied faces as indices, kept apart
    // from the face list, which holds each entry once and no null.
    qstd::qor_vector<std::intptr_t> pending_faces_;
};

int is_ATTRIB_ZM_FACE_MARKER(const ENTITY* e);
