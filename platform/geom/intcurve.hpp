#pragma once
// The spline curve value `intcurve` and its definitions (`int_cur` kinds).
//
// An intcurve evaluates through its definition's bs3 curve; a reversed
// intcurve at t is the definition at -t. The definition is shared between
// copies (use counted); make_single_ref gives this intcurve its own before
// a change, and deep_copy never shares.
//
// Definition kinds and their subtype ids (int_cur::type()):
//   21 exact_int_cur  a plain spline curve, no support surfaces needed
//   22 par_int_cur    a parameter line of a spline surface, with its pcurve
//   23 int_int_cur    a surface-surface intersection curve with both
//                     support surfaces
// The curve type code of every intcurve is 3 (curve_type::intcurve).

#include <atomic>

#include "platform/base/containers.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/spline_types.hpp"

class surface;
class spline;

namespace int_cur_kind {
inline constexpr int exact = 21;
inline constexpr int par = 22;
inline constexpr int int_int = 23;
}  // namespace int_cur_kind

// The parametric discontinuities of a spline, by order 1 to 3: the knots
// where the derivative of that order may jump.
class discontinuity_info {
  public:
    void clear();
    void add(double value, int order);
    // The values of one order (1 to 3) and their count; null when none.
    const double* discontinuities(int& n, int order) const;
    bool empty() const;
    bool operator==(const discontinuity_info& other) const;

  private:
    qstd::qor_vector<double> values_[3];
};

class int_cur : public QOR::QOR_heap {
  public:
    virtual ~int_cur();
    int_cur(const int_cur&) = delete;
    int_cur& operator=(const int_cur&) = delete;

    // The subtype id (see the header comment).
    virtual int type() const = 0;
    virtual const char* type_name() const = 0;
    // A copy that shares nothing.
    virtual int_cur* deep_copy() const = 0;

    // The spline, possibly null ("an intcurve without spline data").
    const bs3_curve_def* cur() const { return cur_; }
    // Replaces the spline and takes the new one over.
    void set_cur(bs3_curve bs);
    double fitol() const { return fitol_; }
    const surface* surf1() const { return surf1_; }
    const surface* surf2() const { return surf2_; }
    const bs2_curve_def* pcur1() const { return pcur1_; }
    const bs2_curve_def* pcur2() const { return pcur2_; }

    void add_ref() { ++uses_; }
    // Deletes the definition when the last use goes.
    void remove_ref();
    int use_count() const { return uses_.load(); }

    void calculate_disc_info();
    const discontinuity_info& disc_info() const { return disc_; }
    // Same kind, same spline (within the knot tolerance) and same fit.
    bool operator==(const int_cur& other) const;
    void transform(const QOR::transf& t);

  protected:
    // Takes over bs, pcur1 and pcur2; copies the surfaces.
    int_cur(bs3_curve bs, double fitol, const surface* surf1, const surface* surf2, bs2_curve pcur1,
            bs2_curve pcur2);
    static discontinuity_info discontinuities_of(const bs3_curve_def* bs);

  private:
    bs3_curve cur_ = nullptr;
    double fitol_ = 0.0;
    surface* surf1_ = nullptr;
    surface* surf2_ = nullptr;
    bs2_curve pcur1_ = nullptr;
    bs2_curve pcur2_ = nullptr;
    // Copies of a value may be read on several threads.
    std::atomic<int> uses_{1};
    discontinuity_info disc_;
};

class exact_int_cur : public int_cur {
  public:
    // Takes over bs (which may be null) and the pcurves.
    explicit exact_int_cur(bs3_curve bs, double fitol = 0.0, const surface* surf1 = nullptr,
                           const surface* surf2 = nullptr, bs2_curve pcur1 = nullptr,
                           bs2_curve pcur2 = nullptr);
    static int id() { return int_cur_kind::exact; }
    int type() const override { return id(); }
    const char* type_name() const override { return "exact_int_cur"; }
    int_cur* deep_copy() const override;
};

// Which parameter line a par_int_cur follows.
enum class par_int_cur_dir { u_line = 0, v_line = 1 };

class par_int_cur : public int_cur {
  public:
    // The u line at v = value (u_line) or the v line at u = value of the
    // spline; the spline is copied and carried as support surface 1 with
    // the line's pcurve.
    par_int_cur(const spline& srf, par_int_cur_dir dir, double value);
    static int id() { return int_cur_kind::par; }
    int type() const override { return id(); }
    const char* type_name() const override { return "par_int_cur"; }
    int_cur* deep_copy() const override;
    par_int_cur_dir direction() const { return dir_; }
    double constant_param() const { return value_; }

  private:
    struct parts {
        bs3_curve_owner line;
        bs2_curve_owner pcurve;
    };
    static parts make_parts(const spline& srf, par_int_cur_dir dir, double value);
    par_int_cur(parts&& made, const surface* srf, par_int_cur_dir dir, double value);
    par_int_cur(bs3_curve bs, const surface* srf, bs2_curve pc, par_int_cur_dir dir, double value);
    par_int_cur_dir dir_;
    double value_;
};

class int_int_cur : public int_cur {
  public:
    // Takes over bs and the pcurves; copies both surfaces.
    int_int_cur(bs3_curve bs, double fitol, const surface& surf1, const surface& surf2,
                bs2_curve pcur1 = nullptr, bs2_curve pcur2 = nullptr);
    static int id() { return int_cur_kind::int_int; }
    int type() const override { return id(); }
    const char* type_name() const override { return "int_int_cur"; }
    int_cur* deep_copy() const override;
};

class intcurve : public curve {
  public:
    // No definition: evaluation raises NO_SPLINE_DATA.
    intcurve() = default;
    // On a bs3 curve. Takes bs (and the pcurves) over only when it
    // succeeds; when it raises, the caller still owns them. A null bs or a
    // range outside the spline raises INVALID_ARGUMENT.
    explicit intcurve(bs3_curve bs, double fitol = 0.0, const surface* surf1 = nullptr,
                      const surface* surf2 = nullptr, bs2_curve pcur1 = nullptr,
                      bs2_curve pcur2 = nullptr, const QOR::interval* range = nullptr);
    // On a definition, whose one reference it takes over.
    explicit intcurve(int_cur* def, bool reversed = false);
    intcurve(const intcurve& other);
    intcurve& operator=(const intcurve& other);
    ~intcurve() override;

    const int_cur* get_int_cur() const { return def_; }
    // The subtype id of the definition; 0 without one.
    int subtype() const;
    // The spline; null without spline data.
    const bs3_curve_def* cur() const;
    // Replaces the spline (taking it over) in this intcurve's own definition.
    void set_cur(bs3_curve bs);
    double fitol() const;
    const surface* surf1() const;
    const surface* surf2() const;
    const bs2_curve_def* pcur1() const;
    const bs2_curve_def* pcur2() const;
    bool reversed() const { return reversed_; }

    // Gives this intcurve a definition of its own.
    void make_single_ref();
    // Recomputes what is derived from the spline after a change.
    void change_event();
    // Parametric discontinuities of one order, in this curve's parameters.
    const double* discontinuities(int& n, int order) const;

    int type() const override { return curve_type::intcurve; }
    const char* type_name() const override { return "intcurve"; }
    curve* make_copy() const override;
    curve* deep_copy() const override;
    bool equals(const curve& other) const override;
    curve& negate() override;
    intcurve operator-() const;
    curve& operator*=(const QOR::transf& t) override;
    void eval(double t, QOR::position& p, QOR::vector* d1 = nullptr,
              QOR::vector* d2 = nullptr) const override;
    void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                    QOR::vector* curvature, const double* guess, double* actual,
                    bool weak = false) const override;
    using curve::point_perp;
    QOR::interval natural_range() const override;
    bool periodic() const override;
    double param_period() const override;

  private:
    const bs3_curve_def* spline_or_raise(const char* where) const;

    int_cur* def_ = nullptr;
    bool reversed_ = false;
    mutable qstd::qor_vector<double> reversed_disc_;
};
