#pragma once
// The spline surface value and its definitions (`spl_sur` kinds).
//
// A spline evaluates through its definition's bs3 surface, in the bs3
// surface's own parameters. The definition is shared between copies (use
// counted); make_single_ref gives a spline its own before a change.
// Negation turns the normal (reversed()) and keeps the parametrisation.
//
// Definition kinds and their subtype ids (spl_sur::type()):
//   25 exact_spl_sur  the control-point spline: the bs3 surface is the surface
//   26 cyl_spl_sur    the extrusion of a profile intcurve along a straight
//   27 VBL_SURF       a vertex-blend surface held by its approximation
//   64 approx_spl_sur a spline approximating another surface within a fit
// Bend removal keys on 25 and 64.

#include <atomic>

#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline_types.hpp"
#include "platform/geom/surface.hpp"

class straight;

namespace spl_sur_kind {
inline constexpr int exact = 25;
inline constexpr int extrusion = 26;
inline constexpr int vertex_blend = 27;
inline constexpr int approx = 64;
}  // namespace spl_sur_kind

class spl_sur : public QOR::QOR_heap {
  public:
    virtual ~spl_sur();
    spl_sur(const spl_sur&) = delete;
    spl_sur& operator=(const spl_sur&) = delete;

    virtual int type() const = 0;
    virtual const char* type_name() const = 0;
    virtual spl_sur* deep_copy() const = 0;

    // The spline, possibly null ("a spline without spline data").
    const bs3_surf_def* sur() const { return sur_; }
    // Replaces the spline and takes it over; fitol < 0 keeps the fit.
    void set_sur(bs3_surface bs, double fitol = -1.0);
    double fitol() const { return fitol_; }

    void add_ref() { ++uses_; }
    void remove_ref();
    int use_count() const { return uses_.load(); }

    void calculate_disc_info();
    const discontinuity_info& disc_info_u() const { return disc_u_; }
    const discontinuity_info& disc_info_v() const { return disc_v_; }
    // Discontinuities of one order in u (v); count in n, null when none.
    const double* discontinuities_u(int& n, int order) const {
        return disc_u_.discontinuities(n, order);
    }
    const double* discontinuities_v(int& n, int order) const {
        return disc_v_.discontinuities(n, order);
    }
    // The boundary u (v) value where the spline's parameter line collapses.
    bool singular_u(double u) const;
    bool singular_v(double v) const;
    bool operator==(const spl_sur& other) const;
    void transform(const QOR::transf& t);

  protected:
    // Takes bs over.
    spl_sur(bs3_surface bs, double fitol);
    bs3_surface take_copy_of_sur() const;

  private:
    bs3_surface sur_ = nullptr;
    double fitol_ = 0.0;
    // Copies of a value may be read on several threads.
    std::atomic<int> uses_{1};
    discontinuity_info disc_u_;
    discontinuity_info disc_v_;
};

class exact_spl_sur : public spl_sur {
  public:
    explicit exact_spl_sur(bs3_surface bs) : spl_sur(bs, 0.0) {}
    static int id() { return spl_sur_kind::exact; }
    int type() const override { return id(); }
    const char* type_name() const override { return "exact_spl_sur"; }
    spl_sur* deep_copy() const override;
};

class approx_spl_sur : public spl_sur {
  public:
    approx_spl_sur(bs3_surface bs, double fitol) : spl_sur(bs, fitol) {}
    static int id() { return spl_sur_kind::approx; }
    int type() const override { return id(); }
    const char* type_name() const override { return "approx_spl_sur"; }
    spl_sur* deep_copy() const override;
};

class cyl_spl_sur : public spl_sur {
  public:
    // The profile swept along the path: u follows the profile, v the path
    // (its limit, or [0, 1] when it has none). The profile needs spline
    // data.
    cyl_spl_sur(const intcurve& profile, const straight& path);
    static int id() { return spl_sur_kind::extrusion; }
    int type() const override { return id(); }
    const char* type_name() const override { return "cyl_spl_sur"; }
    spl_sur* deep_copy() const override;

  private:
    explicit cyl_spl_sur(bs3_surface bs) : spl_sur(bs, 0.0) {}
};

class VBL_SURF : public spl_sur {
  public:
    // Held by its approximating spline, which it takes over.
    VBL_SURF(bs3_surface approximation, double fitol) : spl_sur(approximation, fitol) {}
    static int id() { return spl_sur_kind::vertex_blend; }
    int type() const override { return id(); }
    const char* type_name() const override { return "VBL_SURF"; }
    spl_sur* deep_copy() const override;
};

class spline : public surface {
  public:
    // No definition: evaluation raises NO_SPLINE_DATA.
    spline() = default;
    // On a bs3 surface, which it takes over only when it succeeds (a null
    // surface raises INVALID_ARGUMENT and leaves it with the caller).
    explicit spline(bs3_surface bs);
    // On a definition, whose one reference it takes over.
    explicit spline(spl_sur* def);
    spline(const spline& other);
    spline& operator=(const spline& other);
    ~spline() override;

    const spl_sur* get_spl_sur() const { return def_; }
    // The definition's subtype id; 0 without one.
    int subtype() const;
    const bs3_surf_def* sur() const;
    // Replaces the spline data (taking bs over) in this spline's own
    // definition; a spline without one gets an exact definition.
    void set_sur(bs3_surface bs, double fitol = -1.0);
    bool reversed() const { return reversed_; }
    // The definition needs an approximation (it is not the exact kind).
    bool needs_approx() const;

    QOR::interval param_range_u_unsubsetted() const { return natural_range().u_range(); }
    QOR::interval param_range_v_unsubsetted() const { return natural_range().v_range(); }
    bool closed_u_unsubsetted() const;
    bool closed_v_unsubsetted() const;

    // Splits at u: answers the part below u as a new spline and keeps the
    // part above; parameter values do not change. Raises INVALID_ARGUMENT
    // for a u not strictly inside; a spline without data answers a part
    // without data.
    spline* split_u(double u);
    spline* split_v(double v);
    // The parameter lines: u line at v, v line at u (par_int_cur curves).
    intcurve* u_param_line(double v) const;
    intcurve* v_param_line(double u) const;

    void make_single_ref() override;
    void change_event() override;

    int type() const override { return surface_kind::spline; }
    const char* type_name() const override { return "spline"; }
    surface* make_copy() const override;
    surface* deep_copy() const override;
    bool equals(const surface& other) const override;
    surface& negate() override;
    spline operator-() const;
    surface& operator*=(const QOR::transf& t) override;
    void eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first = nullptr,
              QOR::vector* second = nullptr) const override;
    QOR::unit_vector eval_normal(const QOR::par_pos& uv) const override;
    void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                    const QOR::par_pos* guess, QOR::par_pos* actual,
                    bool weak = false) const override;
    using surface::point_perp;
    QOR::par_box natural_range() const override;
    bool periodic_u() const override;
    bool periodic_v() const override;
    double param_period_u() const override;
    double param_period_v() const override;
    bool closed_u() const override;
    bool closed_v() const override;
    QOR::box bound(const QOR::par_box* range = nullptr) const override;
    bool singular_u(double u) const override;
    bool singular_v(double v) const override;
    qstd::qor_vector<double> discontinuities_u(int order = 1) const override;
    qstd::qor_vector<double> discontinuities_v(int order = 1) const override;

  private:
    const bs3_surf_def* spline_or_raise(const char* where) const;
    spline* split(double t, bool in_u);

    spl_sur* def_ = nullptr;
    bool reversed_ = false;
};
