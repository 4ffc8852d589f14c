#pragma once
// Making the pcurves that edits of edges leave missing.

class COEDGE;

// Gives a coedge in a face loop a pcurve fitted to its edge's curve over the
// coedge's range on the face's surface, where this kernel wants one (a
// spline face, an intcurve edge or a tolerant coedge: coedge_needs_pcurve);
// a coedge that has its own pcurve already keeps it. The fit runs in a trial
// frame, so a failure changes nothing. 1 when the coedge has a pcurve
// afterwards; 0 when it needs none or none could be fitted.
int zm_add_pcurve_to_coedge(COEDGE* coedge);
