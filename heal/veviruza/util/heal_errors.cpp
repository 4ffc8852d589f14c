/*
 * Holds the component's messages and builds the message module from them on first request, which
 * may come from the namespace-level reference below.
 */
#include "heal/veviruza/util/heal_errors.hpp"

namespace {

// Positions must match the constants in veviruza_error, so STITCHING_FAILED is entry 1; the null
// pair stays last.
constexpr message_pair veviruza_messages[] = {
    {"WIRE_BODY_NOT_SUPPORTED", "Wire bodies not supported in the Heal Mora"},
    {"STITCHING_FAILED", "Stitching could not be completed"},
    {"UNACCEPTABLE_MODEL", "Bodies with inconsistencies cannot be healed"},
    {"INPUT_FAILED_CHECK", "Input body failed sanity check"},
    {nullptr, nullptr},
};

}  // namespace

const message_module& get_veviruza_healer_errmod() {
    static const message_module module("veviruza/util", veviruza_messages);
    return module;
}

const message_module& veviruza_healer_errmod = get_veviruza_healer_errmod();

err_mess_type veviruza_error_code(int position) {
    return get_veviruza_healer_errmod().message_code(position);
}
