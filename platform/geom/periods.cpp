#include "platform/geom/periods.hpp"

#include <cmath>

#include "platform/geom/surface.hpp"

double nearest_branch(double t, double near, double period) {
    return period > 0.0 ? t + std::round((near - t) / period) * period : t;
}

double first_branch_from(double t, double low, double period) {
    return period > 0.0 ? t - std::floor((t - low) / period) * period : t;
}

QOR::par_pos nearest_branch_uv(const surface& s, const QOR::par_pos& uv, const QOR::par_pos& near) {
    return {nearest_branch(uv.u(), near.u(), s.periodic_u() ? s.param_period_u() : 0.0),
            nearest_branch(uv.v(), near.v(), s.periodic_v() ? s.param_period_v() : 0.0)};
}
