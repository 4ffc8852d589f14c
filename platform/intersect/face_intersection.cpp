// Face-face intersection: the surfaces' intersection curves inside the
// faces' common box, kept where they lie within both faces, together with
// what the engine's general intersection of the two faces adds: the area
// they share on one surface and the points at which they only touch.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/face_classify_impl.hpp"
#include "platform/intersect/internal/face_contact_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// Points along each intersection curve at which it is classified in both
// faces; a piece shorter than one step between them can be missed.
constexpr int piece_samples = 64;

struct surf_surf_list {
    surf_surf_int* head = nullptr;
    ~surf_surf_list() { sweep_surf_surf_ints(head); }
};

const surface& surface_of(FACE* f) {
    const SURFACE* s = f->geometry();
    if (s == nullptr || !s->has_equation()) {
        intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "api_fafa_int",
                        "a face without a surface");
    }
    return s->equation();
}

// The parameter ranges of the curve where it lies on both faces; the ends
// of each range are found by bisection between the samples that straddle
// them.
std::vector<QOR::interval> pieces_on_faces(const curve& c,
                                           const intersect_internal::face_point_classifier& a,
                                           const intersect_internal::face_point_classifier& b,
                                           double tol) {
    auto on_both = [&](double t) {
        const QOR::position p = c.eval_position(t);
        return a.on_face(p) && b.on_face(p);
    };
    // The boundary between `inside` (on both) and `outside` (not).
    auto boundary = [&](double inside, double outside) {
        for (int i = 0; i < 50 && std::abs(outside - inside) > 0.1 * tol; ++i) {
            const double mid = 0.5 * (inside + outside);
            (on_both(mid) ? inside : outside) = mid;
        }
        return inside;
    };
    std::vector<QOR::interval> pieces;
    const QOR::interval r = c.param_range();
    double run_start = 0.0;
    double previous = r.start_pt();
    bool previous_on = false;
    for (int i = 0; i <= piece_samples; ++i) {
        const double t = r.start_pt() + r.length() * i / piece_samples;
        const bool on = on_both(t);
        if (on && !previous_on) {
            run_start = i == 0 ? t : boundary(t, previous);
        } else if (!on && previous_on) {
            const double run_end = boundary(previous, t);
            if (run_end - run_start > tol) {
                pieces.emplace_back(run_start, run_end);
            }
        }
        previous = t;
        previous_on = on;
    }
    if (previous_on && r.end_pt() - run_start > tol) {
        pieces.emplace_back(run_start, r.end_pt());
    }
    return pieces;
}

WIRE* wire_of_piece(const curve& c, const QOR::interval& range) {
    std::unique_ptr<curve> piece(c.subset(range));
    auto* start = new VERTEX(new APOINT(c.eval_position(range.start_pt())));
    auto* end = new VERTEX(new APOINT(c.eval_position(range.end_pt())));
    auto* edge = new EDGE(start, end, make_curve(*piece), FORWARD, cvty_unknown, &range);
    return new WIRE(new COEDGE(edge, FORWARD, nullptr, nullptr));
}

// The wire chain and the faces of the answer, gathered as they are found.
class answer_body {
  public:
    void add(WIRE* w) { append(wires_, last_wire_, w); }
    void add(FACE* f) { append(faces_, last_face_, f); }
    bool empty() const { return wires_ == nullptr && faces_ == nullptr; }

    // Null when nothing was found.
    BODY* make() const {
        if (empty()) {
            return nullptr;
        }
        auto* body = faces_ == nullptr ? new BODY : new BODY(new LUMP(new SHELL(faces_)));
        body->set_wire(wires_);
        for (WIRE* w = wires_; w != nullptr; w = w->next()) {
            w->set_body(body);
        }
        return body;
    }

  private:
    template <class Entity>
    static void append(Entity*& head, Entity*& last, Entity* item) {
        if (last == nullptr) {
            head = item;
        } else {
            last->set_next(item);
        }
        last = item;
    }

    WIRE* wires_ = nullptr;
    WIRE* last_wire_ = nullptr;
    FACE* faces_ = nullptr;
    FACE* last_face_ = nullptr;
};

// A wire of one degenerate edge (one vertex at both ends, no curve) at the
// point: our bodies hold no lone vertices.
WIRE* point_wire(const QOR::position& p) {
    auto* v = new VERTEX(new APOINT(p));
    return new WIRE(new COEDGE(new EDGE(v, v, nullptr), FORWARD, nullptr, nullptr));
}

struct curve_piece {
    const curve* cur;
    QOR::interval range;
};

bool on_a_piece(const QOR::position& p, const std::vector<curve_piece>& pieces, double tol) {
    for (const curve_piece& piece : pieces) {
        const double t =
            std::clamp(piece.cur->param(p), piece.range.start_pt(), piece.range.end_pt());
        if ((piece.cur->eval_position(t) - p).len() <= tol) {
            return true;
        }
    }
    return false;
}

// A crossing piece no longer than this may be a point the classification
// tolerance has drawn out.
constexpr double short_piece_tolerances = 100.0;

// Whether the engine sees the short piece as a point: a point of contact
// lies on it and none of the contact edges does.
bool only_a_point(const curve_piece& piece, const intersect_internal::face_contact& contact,
                  double tol) {
    if (piece.cur->length(piece.range.start_pt(), piece.range.end_pt()) >
        short_piece_tolerances * tol) {
        return false;
    }
    const std::vector<curve_piece> alone = {piece};
    const auto on_piece = [&](const QOR::position& p) { return on_a_piece(p, alone, tol); };
    return std::ranges::any_of(contact.points, on_piece) &&
           std::ranges::none_of(contact.edges, [&](const TopoDS_Edge& edge) {
               return on_piece(intersect_internal::edge_middle(edge));
           });
}

bool on_an_overlap(const QOR::position& p, const intersect_internal::face_contact& contact,
                   double tol) {
    for (const TopoDS_Face& face : contact.overlap) {
        if (intersect_internal::point_on_face(face, p, tol)) {
            return true;
        }
    }
    return false;
}

}  // namespace

outcome api_fafa_int(FACE* f1, FACE* f2, BODY*& intersection) {
    intersection = nullptr;
    return api_frame(bb_type::api, [&] {
        if (f1 == nullptr || f2 == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_fafa_int", "two faces needed");
        }
        const double tol = QOR::get_resabs();
        const QOR::box common = get_face_box(f1).widened(tol) & get_face_box(f2).widened(tol);
        if (common.empty()) {
            return;
        }
        surf_surf_list curves;
        curves.head = int_surf_surf(surface_of(f1), surface_of(f2), common);
        intersect_internal::shape_bridge bridge;
        const TopoDS_Face a = bridge.face_shape(f1);
        const TopoDS_Face b = bridge.face_shape(f2);
        std::vector<curve_piece> pieces;
        if (curves.head != nullptr) {
            // Not a structured binding: clang 14, which builds the fuzz targets, lets
            // no lambda capture one.
            const auto classifiers = intersect_guarded("api_fafa_int", [&] {
                return std::make_pair(std::make_unique<intersect_internal::face_point_classifier>(
                                          a, &surface_of(f1), tol),
                                      std::make_unique<intersect_internal::face_point_classifier>(
                                          b, &surface_of(f2), tol));
            });
            for (surf_surf_int* node = curves.head; node != nullptr; node = node->next) {
                if (node->cur == nullptr) {
                    continue;
                }
                for (const QOR::interval& range : intersect_guarded("api_fafa_int", [&] {
                         return pieces_on_faces(*node->cur, *classifiers.first, *classifiers.second,
                                                tol);
                     })) {
                    pieces.push_back({node->cur, range});
                }
            }
        }
        // Long crossing pieces say all the caller needs: the faces meet.
        const bool only_long_pieces =
            !pieces.empty() && std::ranges::none_of(pieces, [&](const curve_piece& piece) {
                return piece.cur->length(piece.range.start_pt(), piece.range.end_pt()) <=
                       short_piece_tolerances * tol;
            });
        const intersect_internal::face_contact contact =
            only_long_pieces ? intersect_internal::face_contact{}
                             : intersect_internal::engine_face_contact(a, b, tol);
        std::erase_if(pieces,
                      [&](const curve_piece& piece) { return only_a_point(piece, contact, tol); });
        answer_body answer;
        for (const curve_piece& piece : pieces) {
            answer.add(wire_of_piece(*piece.cur, piece.range));
        }
        for (const TopoDS_Face& overlap : contact.overlap) {
            answer.add(intersect_internal::model_face_of(overlap, f1));
        }
        // Edges the crossing curves missed: the faces touch along them, on
        // one surface (where the surfaces meet in no curve) or tangentially.
        if (answer.empty()) {
            for (const TopoDS_Edge& edge : contact.edges) {
                answer.add(intersect_internal::model_wire_of(edge));
            }
        }
        for (const QOR::position& p : contact.points) {
            if (!on_a_piece(p, pieces, tol) && !on_an_overlap(p, contact, tol)) {
                answer.add(point_wire(p));
            }
        }
        intersection = answer.make();
    });
}
