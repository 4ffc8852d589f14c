#include "platform/boolean/face_merge.hpp"

#include "platform/toputil/not_performed.hpp"

outcome api_merge_faces(BODY* body, QOR::optional<int>, merge_edge_callback*, int, double) {
    return entity_not_performed(body, "api_merge_faces",
                                "merging faces on one surface is not built");
}

outcome api_split_edges_at_poles(ENTITY* entity, double) {
    return entity_not_performed(entity, "api_split_edges_at_poles",
                                "splitting edges at surface poles is not built");
}
