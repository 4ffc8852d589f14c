#pragma once
// Box overlap with the kernel's absolute resolution as slack.

#include "platform/base/box.hpp"

// False when the x interval of a or of b is empty; otherwise true when on
// every axis each box reaches strictly past the other's far end less resabs.
bool boxes_overlap_resabs(const QOR::box& a, const QOR::box& b);
