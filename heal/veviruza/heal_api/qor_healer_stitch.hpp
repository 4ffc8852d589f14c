#pragma once
// The healing operations the core stitch and the stitcher call on the
// edges a stitch joined or left open.

#include "platform/base/errors.hpp"

class BODY;
class EDGE;
class ENTITY;
class ENTITY_LIST;

namespace QOR_HEALER {

// Brings the listed edges (all edges of the body when null) to the
// precision of their faces, inside an API frame, through the data-exchange
// precision optimisation; its outcome is the call's, so that while that
// optimisation is not built the call answers its "not performed".
outcome api_reintersect_faces(BODY* body, ENTITY_LIST* edges);
// Meant to repair the listed tolerant edges whose geometry is bad at the
// tolerance. Not built yet: it answers "not performed"
// (platform/toputil/not_performed.hpp) and changes nothing.
outcome api_fix_bad_tolerant_entities(ENTITY* entity, int flag, ENTITY_LIST* edges,
                                      double tolerance);
// The best stitch partner of a free edge among the candidates: the
// candidate its stitch attribute matches with the smallest gap below the
// tolerance. partner and gap are written only when a partner is found.
outcome api_get_stitch_info(EDGE* edge, double tolerance, ENTITY_LIST& candidates, EDGE*& partner,
                            double& gap);

}  // namespace QOR_HEALER
