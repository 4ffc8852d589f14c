#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <NCollection_DataMap.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/exchange/internal/counted_lines_impl.hpp"
#include "platform/exchange/internal/engine_files_impl.hpp"
#include "platform/exchange/internal/engine_output_impl.hpp"
#include "platform/exchange/internal/model_geometry_impl.hpp"
#include "platform/exchange/internal/shape_to_model_impl.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"

namespace exchange_internal {

namespace {

sense_type sense_of(TopAbs_Orientation o) {
    return o == TopAbs_REVERSED ? REVERSED : FORWARD;
}

// Whether the file gives the edge a curve in the face's parameters. Asked
// for one it lacks, the engine projects the edge onto a plane, which costs
// more than the rest of reading the face; we keep only what the file has.
bool has_stored_pcurve(const TopoDS_Edge& e, const TopoDS_Face& f) {
    const Handle(BRep_TEdge) tedge = Handle(BRep_TEdge)::DownCast(e.TShape());
    if (tedge.IsNull()) {
        return false;
    }
    TopLoc_Location face_location;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(f, face_location);
    const TopLoc_Location location = face_location.Predivided(e.Location());
    for (const Handle(BRep_CurveRepresentation) & rep : tedge->Curves()) {
        if (rep->IsCurveOnSurface(surface, location)) {
            return true;
        }
    }
    return false;
}

// The points of a face's edges on its surface, in the surface's parameters.
std::vector<gp_Pnt2d> edge_points_on(const TopoDS_Face& f, const Handle(Geom_Surface) & s) {
    constexpr int samples_per_edge = 16;
    std::vector<gp_Pnt2d> points;
    GeomAPI_ProjectPointOnSurf projector;
    for (TopExp_Explorer it(f, TopAbs_EDGE); it.More(); it.Next()) {
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(it.Current()), first, last);
        if (c.IsNull()) {
            continue;
        }
        for (int i = 0; i <= samples_per_edge; ++i) {
            projector.Init(c->Value(first + (last - first) * i / samples_per_edge), s);
            if (projector.NbPoints() == 0) {
                continue;
            }
            double u = 0.0;
            double v = 0.0;
            projector.LowerDistanceParameters(u, v);
            points.emplace_back(u, v);
        }
    }
    return points;
}

// The shortest arc of one period that holds every t: it starts after the
// widest gap between them, taken round the period.
std::pair<double, double> covering_arc(std::vector<double> t, double period) {
    for (double& x : t) {
        x = first_branch_from(x, 0.0, period);
    }
    std::sort(t.begin(), t.end());
    std::size_t after_gap = 0;
    double widest = t.front() + period - t.back();
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i] - t[i - 1] > widest) {
            widest = t[i] - t[i - 1];
            after_gap = i;
        }
    }
    const double lo = t[after_gap];
    return {lo, lo + period - widest};
}

// The range of one direction that the edge points take, widened by a tenth
// because the samples miss an edge's extremes by up to a sample's step (and
// miss a point that does not project, such as a pole), and moved by periods
// to overlap the pcurves' range where the file gives pcurves too.
std::pair<double, double> edge_range(const std::vector<double>& t, double period, double lo_given,
                                     double hi_given) {
    auto [lo, hi] = period > 0.0 ? covering_arc(t, period)
                                 : std::pair{*std::min_element(t.begin(), t.end()),
                                             *std::max_element(t.begin(), t.end())};
    const bool given = !Precision::IsInfinite(lo_given) && !Precision::IsInfinite(hi_given) &&
                       lo_given <= hi_given;
    if (given && period > 0.0) {
        const double shift =
            nearest_branch(0.5 * (lo + hi), 0.5 * (lo_given + hi_given), period) - 0.5 * (lo + hi);
        lo += shift;
        hi += shift;
    }
    if (given) {
        lo = std::min(lo, lo_given);
        hi = std::max(hi, hi_given);
    }
    const double margin = 0.1 * (hi - lo);
    lo -= margin;
    hi += margin;
    if (period > 0.0 && hi - lo > period) {
        const double mid = 0.5 * (lo + hi);
        return {mid - 0.5 * period, mid + 0.5 * period};
    }
    return {lo, hi};
}

// The range of a face on its surface, over which a surface of a kind we do
// not have is approximated: the pcurves' range where the file gives every
// edge one. Where it does not (a file may give a face's edges by their 3-D
// curves alone), the points of the edges bound it too; in a periodic
// direction they bound the shortest arc that holds them, so that a face
// across the end of the surface's period is approximated in one piece and
// not cut where the parameters start again, which would leave its edges
// nothing to project onto.
void bound_by_edges(const TopoDS_Face& f, const Handle(Geom_Surface) & s, double uv_bounds[4]) {
    bool all_given = true;
    bool any_given = false;
    for (TopExp_Explorer it(f, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(it.Current());
        const bool given = !BRep_Tool::Degenerated(e) && has_stored_pcurve(e, f);
        all_given = all_given && (given || BRep_Tool::Degenerated(e));
        any_given = any_given || given;
    }
    const bool bounded =
        !Precision::IsInfinite(uv_bounds[0]) && !Precision::IsInfinite(uv_bounds[1]) &&
        !Precision::IsInfinite(uv_bounds[2]) && !Precision::IsInfinite(uv_bounds[3]);
    if (all_given && bounded) {
        return;
    }
    const std::vector<gp_Pnt2d> points = edge_points_on(f, s);
    if (points.empty()) {
        return;
    }
    std::vector<double> us;
    std::vector<double> vs;
    for (const gp_Pnt2d& p : points) {
        us.push_back(p.X());
        vs.push_back(p.Y());
    }
    // Without a pcurve the engine answers the surface's own bounds, which
    // are not the face's.
    if (!any_given) {
        std::fill(uv_bounds, uv_bounds + 4, Precision::Infinite());
    }
    std::tie(uv_bounds[0], uv_bounds[1]) =
        edge_range(us, s->IsUPeriodic() ? s->UPeriod() : 0.0, uv_bounds[0], uv_bounds[1]);
    std::tie(uv_bounds[2], uv_bounds[3]) =
        edge_range(vs, s->IsVPeriodic() ? s->VPeriod() : 0.0, uv_bounds[2], uv_bounds[3]);
}

// The surface of one face as we hold it, and how its parameters map.
struct face_surface {
    SURFACE* entity = nullptr;
    surface_owner value;
    uv_map map;
};

class shape_converter {
  public:
    explicit shape_converter(exchange_read_report& report) : report_(report) {}

    ENTITY_LIST convert(const TopoDS_Shape& shape) {
        ENTITY_LIST bodies;
        for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
            bodies.add(solid_body(TopoDS::Solid(solids.Current())));
        }
        for (TopExp_Explorer shells(shape, TopAbs_SHELL, TopAbs_SOLID); shells.More();
             shells.Next()) {
            if (BODY* body = sheet_body(TopoDS::Shell(shells.Current()))) {
                bodies.add(body);
            }
        }
        std::vector<TopoDS_Face> loose;
        for (TopExp_Explorer faces(shape, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next()) {
            loose.push_back(TopoDS::Face(faces.Current()));
        }
        if (BODY* body = loose_face_body(loose)) {
            bodies.add(body);
            report_.loose_face_bodies = 1;
        }
        if (BODY* body = wire_body(shape)) {
            bodies.add(body);
        }
        note_approximations();
        note_lone_vertices(shape);
        raise_tolerances_to_fits();
        flush_skips();
        return bodies;
    }

  private:
    BODY* solid_body(const TopoDS_Solid& solid) {
        start_body();
        SHELL* first = nullptr;
        SHELL* last = nullptr;
        for (TopoDS_Iterator it(solid); it.More(); it.Next()) {
            if (it.Value().ShapeType() != TopAbs_SHELL) {
                skip("a solid holds a " + shape_kind(it.Value()) + " outside its shells");
                continue;
            }
            SHELL* shell = make_shell(faces_of(it.Value()), SINGLE_SIDED);
            if (shell == nullptr) {
                continue;
            }
            if (last != nullptr) {
                last->set_next(shell);
            } else {
                first = shell;
            }
            last = shell;
        }
        if (first == nullptr) {
            skip("a solid without faces");
            return nullptr;
        }
        return new BODY(new LUMP(first));
    }

    BODY* sheet_body(const TopoDS_Shell& shell) {
        start_body();
        SHELL* made = make_shell(faces_of(shell), DOUBLE_SIDED);
        return made != nullptr ? new BODY(new LUMP(made)) : nullptr;
    }

    BODY* loose_face_body(const std::vector<TopoDS_Face>& faces) {
        start_body();
        SHELL* made = make_shell(faces, DOUBLE_SIDED);
        return made != nullptr ? new BODY(new LUMP(made)) : nullptr;
    }

    static std::vector<TopoDS_Face> faces_of(const TopoDS_Shape& shell) {
        std::vector<TopoDS_Face> faces;
        for (TopoDS_Iterator it(shell); it.More(); it.Next()) {
            if (it.Value().ShapeType() == TopAbs_FACE) {
                faces.push_back(TopoDS::Face(it.Value()));
            }
        }
        return faces;
    }

    SHELL* make_shell(const std::vector<TopoDS_Face>& faces, face_sides sides) {
        FACE* first = nullptr;
        FACE* last = nullptr;
        for (const TopoDS_Face& f : faces) {
            FACE* face = make_face(f, sides);
            if (face == nullptr) {
                continue;
            }
            if (last != nullptr) {
                last->set_next(face);
            } else {
                first = face;
            }
            last = face;
        }
        return first != nullptr ? new SHELL(first) : nullptr;
    }

    // Bodies own their topology: what the file shares between bodies is
    // copied into each, and counted.
    void start_body() {
        edges_.Clear();
        vertices_.Clear();
    }

    static void note_use(const TopoDS_Shape& s, TopTools_MapOfShape& seen, int& copies) {
        if (!seen.Add(s)) {
            ++copies;
        }
    }

    FACE* make_face(const TopoDS_Face& given, face_sides sides) {
        note_use(given, seen_faces_, report_.copied_faces);
        // An internal or external face is read as it lies.
        const TopoDS_Face f = sided(given) ? given : TopoDS::Face(given.Oriented(TopAbs_FORWARD));
        face_surface fs = convert_surface(f);
        without_pcurve_.clear();
        LOOP* first = nullptr;
        LOOP* last = nullptr;
        for (TopoDS_Iterator it(f); it.More(); it.Next()) {
            if (it.Value().ShapeType() != TopAbs_WIRE) {
                continue;
            }
            LOOP* loop = make_loop(TopoDS::Wire(it.Value()), f, fs);
            if (loop == nullptr) {
                continue;
            }
            if (last != nullptr) {
                last->set_next(loop);
            } else {
                first = loop;
            }
            last = loop;
        }
        auto* face = new FACE(first, nullptr, fs.entity, sense_of(f.Orientation()));
        project_missing_pcurves(face->sense(), fs);
        if (!without_pcurve_.empty() && fs.value != nullptr) {
            chain_loop_pcurves(face, *fs.value);
        }
        if (sides == DOUBLE_SIDED) {
            face->set_sides(DOUBLE_SIDED);
            face->set_cont(BOTH_OUTSIDE);
        }
        return face;
    }

    face_surface convert_surface(const TopoDS_Face& f) {
        face_surface fs;
        Handle(Geom_Surface) s = BRep_Tool::Surface(f);
        if (s.IsNull()) {
            skip("a face without a surface (kept without geometry)");
            return fs;
        }
        converted_surface converted;
        if (!converted_here("surface", [&] { converted = surface_in_face_range(f, s); })) {
            return fs;
        }
        if (converted.approximated) {
            ++approximated_surfaces_;
        }
        fs.map = converted.map;
        fs.value = std::move(converted.value);
        fs.entity = make_surface_entity(*fs.value);
        return fs;
    }

    // The face's range bounds the approximation of kinds we do not have;
    // finding it costs a pass over the pcurves, so only those pay it.
    static converted_surface surface_in_face_range(const TopoDS_Face& f,
                                                   const Handle(Geom_Surface) & s) {
        if (has_native_form(s)) {
            return surface_from_engine(s);
        }
        double uv_bounds[4];
        BRepTools::UVBounds(f, uv_bounds[0], uv_bounds[1], uv_bounds[2], uv_bounds[3]);
        bound_by_edges(f, s, uv_bounds);
        return surface_from_engine(s, uv_bounds);
    }

    // Runs one conversion of geometry; when our conversion or the engine
    // raises, the geometry is dropped (its entity stays without it) and the
    // report counts it with the reason.
    template <class Work>
    bool converted_here(const char* kind, Work&& work) {
        const outcome result = error_trap([&] { engine_guard("", "converting", work); });
        if (result.ok()) {
            return true;
        }
        ++dropped_[{kind, result.message()}];
        return false;
    }

    static bool sided(const TopoDS_Shape& s) {
        return s.Orientation() == TopAbs_FORWARD || s.Orientation() == TopAbs_REVERSED;
    }

    // The edges of a wire in the order they run: a file may list them in any
    // order, our loops follow each coedge by the one that starts where it
    // ends. Among several that do, the next one listed is taken; a wire that
    // does not chain is kept in file order. An internal or external edge
    // (one the face lies on both sides of, or on neither) has no direction
    // in its loop: it becomes a slit, the edge out and back, so that it
    // bounds nothing and keeps its place in the loop.
    std::vector<TopoDS_Edge> chained_edges(const TopoDS_Wire& w) {
        std::vector<TopoDS_Edge> listed;
        std::vector<TopoDS_Edge> slits;
        for (TopoDS_Iterator it(w); it.More(); it.Next()) {
            if (it.Value().ShapeType() == TopAbs_EDGE) {
                (sided(it.Value()) ? listed : slits).push_back(TopoDS::Edge(it.Value()));
            }
        }
        std::vector<TopoDS_Edge> chain = chained(listed);
        for (const TopoDS_Edge& e : slits) {
            insert_slit(chain, e);
        }
        return chain;
    }

    // A closed walk through every edge (an Euler circuit, found by
    // Hierholzer's method): a greedy walk can take a seam back before the
    // circle at its end, or leave one lobe of a loop that touches itself.
    // It starts with the first edge listed and takes each vertex's edges in
    // file order, so a wire listed in order stays as it is.
    std::vector<TopoDS_Edge> chained(const std::vector<TopoDS_Edge>& listed) {
        if (listed.empty() || chains_as_listed(listed)) {
            return listed;
        }
        TopTools_IndexedMapOfShape vertices;
        std::vector<std::pair<int, int>> ends;
        for (const TopoDS_Edge& e : listed) {
            const TopoDS_Vertex first = TopExp::FirstVertex(e, true);
            const TopoDS_Vertex last = TopExp::LastVertex(e, true);
            if (first.IsNull() || last.IsNull()) {
                skip("loops with edges that lack an end vertex (kept in file order)");
                return listed;
            }
            ends.emplace_back(vertices.Add(first), vertices.Add(last));
        }
        std::vector<std::vector<size_t>> leaving(static_cast<size_t>(vertices.Extent()) + 1);
        for (size_t i = 0; i < listed.size(); ++i) {
            leaving[static_cast<size_t>(ends[i].first)].push_back(i);
        }
        std::vector<size_t> taken(leaving.size(), 0);
        std::vector<int> at_vertex{ends[0].first};
        std::vector<size_t> walked;
        std::vector<size_t> circuit;
        while (!at_vertex.empty()) {
            const auto v = static_cast<size_t>(at_vertex.back());
            if (taken[v] < leaving[v].size()) {
                const size_t e = leaving[v][taken[v]++];
                walked.push_back(e);
                at_vertex.push_back(ends[e].second);
                continue;
            }
            at_vertex.pop_back();
            if (!walked.empty()) {
                circuit.push_back(walked.back());
                walked.pop_back();
            }
        }
        // Without a circuit through all of them the walk may jump.
        bool joined = circuit.size() == listed.size();
        for (size_t i = 0; joined && i < circuit.size(); ++i) {
            const size_t before = circuit[(i + 1) % circuit.size()];
            joined = ends[before].second == ends[circuit[i]].first;
        }
        if (!joined) {
            skip("loops whose edges do not chain end to end (kept in file order)");
            return listed;
        }
        std::vector<TopoDS_Edge> chain;
        chain.reserve(listed.size());
        for (auto i = circuit.rbegin(); i != circuit.rend(); ++i) {
            chain.push_back(listed[*i]);
        }
        return chain;
    }

    // Whether each edge starts where the one before it ends, round the
    // loop: most files list wires so, and then there is nothing to find.
    static bool chains_as_listed(const std::vector<TopoDS_Edge>& listed) {
        TopoDS_Vertex end = TopExp::LastVertex(listed.back(), true);
        for (const TopoDS_Edge& e : listed) {
            const TopoDS_Vertex start = TopExp::FirstVertex(e, true);
            if (start.IsNull() || end.IsNull() || !start.IsSame(end)) {
                return false;
            }
            end = TopExp::LastVertex(e, true);
        }
        return true;
    }

    // The slit goes in where the chain reaches one of its ends, out from that
    // end and back; a slit that touches nothing of the chain ends it.
    static void insert_slit(std::vector<TopoDS_Edge>& chain, const TopoDS_Edge& e) {
        const TopoDS_Edge forward = TopoDS::Edge(e.Oriented(TopAbs_FORWARD));
        const TopoDS_Edge reversed = TopoDS::Edge(e.Oriented(TopAbs_REVERSED));
        const TopoDS_Vertex start = TopExp::FirstVertex(forward, true);
        auto at = chain.begin();
        bool out_forward = true;
        for (; at != chain.end(); ++at) {
            const TopoDS_Vertex reached = TopExp::LastVertex(*at, true);
            if (reached.IsSame(start) || reached.IsSame(TopExp::LastVertex(forward, true))) {
                out_forward = reached.IsSame(start);
                ++at;
                break;
            }
        }
        at = chain.insert(at, out_forward ? reversed : forward);
        chain.insert(at, out_forward ? forward : reversed);
    }

    LOOP* make_loop(const TopoDS_Wire& w, const TopoDS_Face& f, const face_surface& fs) {
        COEDGE* first = nullptr;
        COEDGE* last = nullptr;
        for (const TopoDS_Edge& e : chained_edges(w)) {
            last = new COEDGE(make_edge(e), sense_of(e.Orientation()), last, nullptr);
            if (first == nullptr) {
                first = last;
            }
            attach_pcurve(last, e, f, fs);
        }
        if (first == nullptr) {
            return nullptr;
        }
        last->set_next(first);
        first->set_previous(last);
        return new LOOP(first);
    }

    void attach_pcurve(COEDGE* coedge, const TopoDS_Edge& e, const TopoDS_Face& f,
                       const face_surface& fs) {
        if (fs.value == nullptr) {
            return;
        }
        if (!has_stored_pcurve(e, f)) {
            without_pcurve_.push_back(coedge);
            return;
        }
        double first = 0.0;
        double last = 0.0;
        Handle(Geom2d_Curve) c2d = BRep_Tool::CurveOnSurface(e, f, first, last);
        if (c2d.IsNull()) {
            return;
        }
        bs2_curve_owner bs;
        if (!converted_here("pcurve", [&] {
                bs.reset(bs2_from_engine(c2d, first, last, fs.map, coedge->edge()->param_range()));
            })) {
            return;
        }
        pcurve value(bs.get(), 0.0, *fs.value);
        bs.release();
        // Our coedge runs in -t along a reversed coedge.
        if (coedge->sense() == REVERSED) {
            value.negate();
        }
        coedge->set_geometry(make_pcurve_entity(value));
    }

    // How a projection fits: the edge curve's distance from the surface
    // at samples, and the pcurve's largest distance from the curve.
    struct projection_fit {
        double offset = 0.0;
        double deviation = 0.0;
    };

    // Most files give the edges of a face by their 3-D curves alone, and a
    // coedge on a curved surface needs its curve in the surface's parameters
    // to bound the face at all: those the file lacks are projected (planes
    // need none). A seam, used twice by its face, gets the projection and
    // its copy one period over, each use on the side where the face lies to
    // its left. Nothing else is changed: a curve off its surface keeps its
    // offset, measured in the pcurve's fit tolerance.
    void project_missing_pcurves(sense_type face_sense, const face_surface& fs) {
        if (without_pcurve_.empty() || SUR_is_plane(fs.value.get())) {
            return;
        }
        std::map<EDGE*, std::vector<COEDGE*>> uses;
        std::vector<EDGE*> order;
        for (COEDGE* c : without_pcurve_) {
            if (c->edge()->geometry() == nullptr) {
                continue;
            }
            std::vector<COEDGE*>& of_edge = uses[c->edge()];
            if (of_edge.empty()) {
                order.push_back(c->edge());
            }
            of_edge.push_back(c);
        }
        for (EDGE* e : order) {
            bs2_curve_owner projected;
            projection_fit fit;
            const curve& c = e->geometry()->equation();
            const outcome result = error_trap([&] {
                engine_guard("", "projecting", [&] {
                    projected.reset(
                        project_onto(c, e->param_range(), *fs.value, own_tolerance(e), fit));
                });
            });
            if (!result.ok()) {
                skip("pcurves the file does not give that could not be projected (" +
                         result.message() + ")",
                     static_cast<int>(uses[e].size()));
                continue;
            }
            made_.add("pcurves projected from their edge curves (the file gives none)",
                      static_cast<int>(uses[e].size()));
            place_on_surface(uses[e], projected.get(), fit.deviation, face_sense, *fs.value);
            note_fit_beyond_tolerance(e, projected.get(), fit, *fs.value);
        }
    }

    // A file's edge that lies on the surface within its tolerance, but
    // whose projection could not be fitted that close, would be off its
    // pcurve by the reader's doing: its tolerance is raised to the fit,
    // measured densely, and the raise reported. An edge the file gives off
    // the surface keeps its tolerance: that offset is the file's, for the
    // healer to see.
    void note_fit_beyond_tolerance(EDGE* e, const bs2_curve_def* projected,
                                   const projection_fit& fit, const surface& s) {
        constexpr int dense_samples = 15;
        const double own = own_tolerance(e);
        if (fit.offset > own) {
            return;
        }
        const curve& c = e->geometry()->equation();
        const double deviation =
            std::max(fit.deviation,
                     projection_fit_deviation(c, e->param_range(), s, projected, dense_samples));
        if (deviation <= accepted_deviation(e)) {
            return;
        }
        const auto [at, added] = raise_index_.try_emplace(e, raises_.size());
        if (added) {
            raises_.emplace_back(e, deviation);
        } else {
            raises_[at->second].second = std::max(raises_[at->second].second, deviation);
        }
    }

    // After every face is made: until then the edge map names the edges
    // the raises replace.
    void raise_tolerances_to_fits() {
        for (const auto& [edge, deviation] : raises_) {
            TEDGE* tolerant = nullptr;
            if (replace_edge_with_tedge(edge, 0, 0, tolerant) == 1) {
                tolerant->set_tolerance(std::max(tolerant->get_tolerance(), deviation));
            }
        }
        if (!raises_.empty()) {
            made_.add("edge tolerances raised to the fit of the pcurves projected for them",
                      static_cast<int>(raises_.size()));
        }
    }

    // The tolerance an edge was read with: resabs for an exact edge.
    static double own_tolerance(const EDGE* e) {
        return is_TEDGE(e)
                   ? std::max(static_cast<const TEDGE*>(e)->get_tolerance(), QOR::get_resabs())
                   : QOR::get_resabs();
    }

    // How far a pcurve may lie from its edge for the edge to hold it: its
    // tolerance beyond resabs.
    static double accepted_deviation(const EDGE* e) {
        const double own = is_TEDGE(e) ? static_cast<const TEDGE*>(e)->get_tolerance() : 0.0;
        return std::max(own, 0.0) + QOR::get_resabs();
    }

    // Each projection lies in the period the fit chose, so a loop's pcurves
    // can jump by whole periods where they meet; moved by whole periods to
    // start where their predecessors end, they bound the face. A seam's two
    // uses were placed a period apart on purpose and stay, as does the
    // coedge after a pole, which the pole's pcurve reaches across a period.
    static void chain_loop_pcurves(FACE* face, const surface& s) {
        for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
            std::vector<COEDGE*> ring;
            for (COEDGE* c = loop->start(); c != nullptr;) {
                ring.push_back(c);
                c = c->next();
                if (c == loop->start()) {
                    break;
                }
            }
            const auto pole = [&](std::size_t i) {
                return ring[i]->edge()->geometry() == nullptr || ring[i]->geometry() == nullptr;
            };
            const auto seam = [&](std::size_t i) {
                const COEDGE* p = ring[i]->partner_or_null();
                return !pole(i) && p != nullptr && p->loop() != nullptr &&
                       p->loop()->face() == face;
            };
            chain_by_periods({
                .size = ring.size(),
                .period_u = s.periodic_u() ? s.param_period_u() : 0.0,
                .period_v = s.periodic_v() ? s.param_period_v() : 0.0,
                .seam = seam,
                .pole = pole,
                .point =
                    [&](std::size_t i, bool at_start) {
                        const QOR::interval r = ring[i]->param_range();
                        return ring[i]->geometry()->equation().eval_position(at_start ? r.start_pt()
                                                                                      : r.end_pt());
                    },
                .collapses =
                    [&](const QOR::par_pos& uv) {
                        return s.singular_u(uv.u()) || s.singular_v(uv.v());
                    },
                .move =
                    [&](std::size_t i, const QOR::par_vec& d) {
                        pcurve value = ring[i]->geometry()->equation();
                        value.shift(d);
                        ring[i]->set_geometry(make_pcurve_entity(value));
                    },
            });
        }
    }

    // The projection of the edge curve, fitted to the edge's tolerance
    // beyond the curve's own distance from the surface at its samples: the
    // pcurve then lies as close to the edge as the file's edges are precise,
    // and moves the face's boundary (and its area) no further. Where that
    // cannot be reached (the distance varies between the samples), a fit
    // twice as loose as the distance plus ten resabs, and then ten times
    // that.
    static bs2_curve project_onto(const curve& c, const QOR::interval& range, const surface& s,
                                  double edge_tol, projection_fit& fit) {
        constexpr int samples = 17;
        fit.offset = 0.0;
        for (int i = 0; i < samples; ++i) {
            const QOR::position p = c.eval_position(range.interpolate(double(i) / (samples - 1)));
            fit.offset = std::max(fit.offset, QOR::distance(p, s.point_perp(p)));
        }
        const double loose = 2.0 * fit.offset + 10.0 * QOR::get_resabs();
        for (const double wanted : {fit.offset + 0.5 * edge_tol, loose}) {
            bs2_curve made = nullptr;
            if (trapped_call(
                    [&] { made = fit_bs2_to_surface(c, range, s, wanted, &fit.deviation); }) != 0) {
                return made;
            }
        }
        return fit_bs2_to_surface(c, range, s, 10.0 * loose, &fit.deviation);
    }

    static void place_on_surface(const std::vector<COEDGE*>& uses, const bs2_curve_def* projected,
                                 double fit, sense_type face_sense, const surface& s) {
        const double fitol = std::max(fit, QOR::get_resabs());
        for (COEDGE* coedge : uses) {
            bs2_curve_owner own(bs2_curve_copy(projected));
            if (uses.size() == 2) {
                bs2_curve_shift(own.get(), seam_shift(coedge, projected, face_sense, s));
            }
            pcurve value(own.get(), fitol, s);
            own.release();
            if (coedge->sense() == REVERSED) {
                value.negate();
            }
            coedge->set_geometry(make_pcurve_entity(value));
        }
    }

    // Where a use of a seam lies: the face is on the left of each coedge in
    // the surface's parameters (on its right on a reversed face), so a use
    // running +v along a u-period is on the period's high side and one
    // running +u along a v-period on its low side. The projection lies on
    // one side; the other use moves by a period.
    static QOR::par_vec seam_shift(const COEDGE* coedge, const bs2_curve_def* projected,
                                   sense_type face_sense, const surface& s) {
        const QOR::interval range = coedge->edge()->param_range();
        QOR::par_pos mid;
        QOR::par_vec d;
        bs2_curve_eval(range.mid_pt(), projected, mid, &d);
        const double along = (coedge->sense() == REVERSED) != (face_sense == REVERSED) ? -1.0 : 1.0;
        if (s.periodic_u() && std::abs(d.dv()) >= std::abs(d.du())) {
            const QOR::interval period = s.param_range_u();
            const bool high_wanted = along * d.dv() > 0.0;
            const bool projection_high = mid.u() > period.mid_pt();
            return {high_wanted == projection_high ? 0.0
                    : high_wanted                  ? s.param_period_u()
                                                   : -s.param_period_u(),
                    0.0};
        }
        if (s.periodic_v() && std::abs(d.du()) > std::abs(d.dv())) {
            const QOR::interval period = s.param_range_v();
            const bool high_wanted = along * d.du() < 0.0;
            const bool projection_high = mid.v() > period.mid_pt();
            return {0.0, high_wanted == projection_high ? 0.0
                         : high_wanted                  ? s.param_period_v()
                                                        : -s.param_period_v()};
        }
        return {0.0, 0.0};
    }

    EDGE* make_edge(const TopoDS_Edge& e) {
        if (EDGE** found = edges_.ChangeSeek(e)) {
            return *found;
        }
        note_use(e, seen_edges_, report_.copied_edges);
        const TopoDS_Edge forward = TopoDS::Edge(e.Oriented(TopAbs_FORWARD));
        TopoDS_Vertex vf;
        TopoDS_Vertex vl;
        TopExp::Vertices(forward, vf, vl);
        VERTEX* start = vf.IsNull() ? nullptr : make_vertex(vf);
        VERTEX* end = vl.IsNull() ? start : make_vertex(vl);
        if (start == nullptr) {
            start = end;
        }
        double first = 0.0;
        double last = 0.0;
        CURVE* curve = nullptr;
        if (!BRep_Tool::Degenerated(forward)) {
            curve = make_curve(forward, first, last);
        } else {
            BRep_Tool::Range(forward, first, last);
        }
        const double tol = BRep_Tool::Tolerance(forward);
        EDGE* edge = nullptr;
        if (tol > QOR::get_resabs()) {
            edge = new TEDGE(start, end, curve, FORWARD, cvty_unknown, tol);
        } else {
            edge = new EDGE(start, end, curve, FORWARD);
        }
        edge->set_param_range(QOR::interval(first, last));
        edges_.Bind(e, edge);
        return edge;
    }

    CURVE* make_curve(const TopoDS_Edge& e, double& first, double& last) {
        Handle(Geom_Curve) c = BRep_Tool::Curve(e, first, last);
        if (c.IsNull()) {
            // Some files give edges by their pcurves alone; an edge needs a
            // curve of its own to be one.
            BRepLib::BuildCurve3d(e);
            c = BRep_Tool::Curve(e, first, last);
            if (!c.IsNull()) {
                made_.add("edge curves built from the edges' pcurves (the file gives none)");
            }
        }
        if (c.IsNull()) {
            BRep_Tool::Range(e, first, last);
            skip("an edge without a 3-D curve (kept without geometry)");
            return nullptr;
        }
        curve_owner value;
        if (!converted_here("curve", [&] { value = curve_from_engine(c, first, last); })) {
            return nullptr;
        }
        return make_curve_entity(*value);
    }

    VERTEX* make_vertex(const TopoDS_Vertex& v) {
        if (VERTEX** found = vertices_.ChangeSeek(v)) {
            return *found;
        }
        note_use(v, seen_vertices_, report_.copied_vertices);
        const gp_Pnt p = BRep_Tool::Pnt(v);
        auto* point = new APOINT(p.X(), p.Y(), p.Z());
        const double tol = BRep_Tool::Tolerance(v);
        VERTEX* vertex = nullptr;
        if (tol > QOR::get_resabs()) {
            vertex = new TVERTEX(point, tol);
        } else {
            vertex = new VERTEX(point);
        }
        vertices_.Bind(v, vertex);
        return vertex;
    }

    // Wires and edges outside faces become one wire body, one wire each.
    BODY* wire_body(const TopoDS_Shape& shape) {
        start_body();
        WIRE* first = nullptr;
        WIRE* last = nullptr;
        auto add = [&](WIRE* w) {
            if (last != nullptr) {
                last->set_next(w);
            } else {
                first = w;
            }
            last = w;
        };
        for (TopExp_Explorer it(shape, TopAbs_WIRE, TopAbs_FACE); it.More(); it.Next()) {
            if (WIRE* w = make_wire(it.Current())) {
                add(w);
            }
        }
        for (TopExp_Explorer it(shape, TopAbs_EDGE, TopAbs_WIRE); it.More(); it.Next()) {
            add(make_wire(it.Current()));
        }
        if (first == nullptr) {
            return nullptr;
        }
        auto* body = new BODY;
        body->set_wire(first);
        for (WIRE* w = first; w != nullptr; w = w->next()) {
            w->set_body(body);
        }
        return body;
    }

    WIRE* make_wire(const TopoDS_Shape& edges) {
        COEDGE* first = nullptr;
        COEDGE* last = nullptr;
        auto add = [&](const TopoDS_Edge& e) {
            last = new COEDGE(make_edge(e), sense_of(e.Orientation()), last, nullptr);
            if (first == nullptr) {
                first = last;
            }
        };
        if (edges.ShapeType() == TopAbs_EDGE) {
            add(TopoDS::Edge(edges));
        } else {
            for (TopoDS_Iterator it(edges); it.More(); it.Next()) {
                if (it.Value().ShapeType() == TopAbs_EDGE) {
                    add(TopoDS::Edge(it.Value()));
                }
            }
        }
        if (first == nullptr) {
            return nullptr;
        }
        if (last->end() == first->start()) {
            last->set_next(first);
            first->set_previous(last);
        }
        return new WIRE(first);
    }

    void note_approximations() {
        if (report_.copied_faces + report_.copied_edges + report_.copied_vertices > 0) {
            report_.skipped.push_back("shared between bodies and copied into each: " +
                                      std::to_string(report_.copied_faces) + " faces, " +
                                      std::to_string(report_.copied_edges) + " edges, " +
                                      std::to_string(report_.copied_vertices) + " vertices");
        }
        if (approximated_surfaces_ > 0) {
            report_.skipped.push_back(std::to_string(approximated_surfaces_) +
                                      " surfaces of kinds we do not have were made splines");
        }
    }

    static std::string shape_kind(const TopoDS_Shape& s) {
        switch (s.ShapeType()) {
            case TopAbs_FACE:
                return "face";
            case TopAbs_WIRE:
                return "wire";
            case TopAbs_EDGE:
                return "edge";
            case TopAbs_VERTEX:
                return "vertex";
            default:
                return "shape";
        }
    }

    // Each kind of skip is reported once, with its count.
    void skip(const std::string& what, int times = 1) { skips_.add(what, times); }

    void flush_skips() {
        const std::vector<std::string> lines = skips_.lines();
        report_.skipped.insert(report_.skipped.end(), lines.begin(), lines.end());
        report_.made = made_.lines();
        for (const auto& [kind_and_reason, count] : dropped_) {
            report_.dropped.push_back({kind_and_reason.first, kind_and_reason.second, count});
        }
    }

    void note_lone_vertices(const TopoDS_Shape& shape) {
        for (TopExp_Explorer it(shape, TopAbs_VERTEX, TopAbs_EDGE); it.More(); it.Next()) {
            ++report_.unread_vertices;
        }
        if (report_.unread_vertices > 0) {
            report_.skipped.push_back(std::to_string(report_.unread_vertices) +
                                      " vertices outside edges (not read)");
        }
    }

    exchange_read_report& report_;
    NCollection_DataMap<TopoDS_Shape, EDGE*, TopTools_ShapeMapHasher> edges_;
    NCollection_DataMap<TopoDS_Shape, VERTEX*, TopTools_ShapeMapHasher> vertices_;
    TopTools_MapOfShape seen_faces_;
    TopTools_MapOfShape seen_edges_;
    TopTools_MapOfShape seen_vertices_;
    int approximated_surfaces_ = 0;
    counted_lines skips_;
    counted_lines made_;
    // The coedges of the face being made whose pcurve the file does not give.
    std::vector<COEDGE*> without_pcurve_;
    // Edges whose tolerance is raised to their projections' fit, in the
    // order met, with the deviation.
    std::vector<std::pair<EDGE*, double>> raises_;
    std::map<EDGE*, std::size_t> raise_index_;
    std::map<std::pair<std::string, std::string>, int> dropped_;
};

}  // namespace

ENTITY_LIST bodies_from_shape(const TopoDS_Shape& shape, exchange_read_report& report) {
    const engine_output_muted quiet;
    shape_converter converter(report);
    return converter.convert(shape);
}

}  // namespace exchange_internal
