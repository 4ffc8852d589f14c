#pragma once
// The kernel's resolutions, read where they are needed.
//
//   resabs 1e-6   distance: two points closer than this are the same point
//   resnor 1e-10  direction: the sine below which two directions are equal
//   resmch 1e-11  machine: parameter and period comparisons
//   resfit 1e-3   fitting: the default fitting tolerance
//
// They satisfy resnor > 1e-12, resmch < resnor and 10 * resabs = 1e-5, the
// smallest stitch tolerance. Only tests change them.

namespace QOR {

double get_resabs();
double get_resnor();
double get_resmch();
double get_resfit();

struct tolerance_values {
    double resabs = 1e-6;
    double resnor = 1e-10;
    double resmch = 1e-11;
    double resfit = 1e-3;
};

// Sets the resolutions for the scope of a test and puts them back after.
class scoped_tolerances_for_test {
  public:
    explicit scoped_tolerances_for_test(const tolerance_values& values);
    ~scoped_tolerances_for_test();
    scoped_tolerances_for_test(const scoped_tolerances_for_test&) = delete;
    scoped_tolerances_for_test& operator=(const scoped_tolerances_for_test&) = delete;

  private:
    tolerance_values previous_;
};

}  // namespace QOR
