#include "platform/repair/merge_edge_policy.hpp"

merge_edge_callback::~merge_edge_callback() = default;

bool standard_merge_edge_cb::may_merge(EDGE* edge) const {
    return edge != nullptr;
}
