#pragma once
// Regrouping a body's lumps and shells.

#include "platform/base/errors.hpp"
#include "platform/kernel/topology.hpp"

// Makes every shell one face-connected set (connected through shared
// edges): shells whose faces share an edge become one, and a shell whose
// faces fall apart is split, each new shell in a lump of its own; emptied
// shells and lumps go. Lumps that already hold several shells keep them as
// they are, since telling a void from a separate solid needs a containment
// test (a point in a shell), which is not done here. Succeeds on a body that
// is already consistent, without changing it.
outcome api_fix_lumps_shells(BODY* body);
