#pragma once
// Behaviour versions. An algorithm that changed keeps its older forms; a
// thread can ask for an older behaviour. While no thread is behind, the
// newest behaviour applies without comparing anything.
//
//     if (version_below(bv::v2130000)) { older form } else { newest form }

#include <atomic>

namespace bv {
// Every threshold at which a behaviour changed.
inline constexpr int v2090000 = 2090000;
inline constexpr int v2110000 = 2110000;
inline constexpr int v2120000 = 2120000;
inline constexpr int v2129999 = 2129999;
inline constexpr int v2130000 = 2130000;
inline constexpr int v2140000 = 2140000;
inline constexpr int v2150000 = 2150000;
inline constexpr int v2160000 = 2160000;
inline constexpr int v2170000 = 2170000;
inline constexpr int v2180000 = 2180000;
inline constexpr int v2190000 = 2190000;
inline constexpr int v2200000 = 2200000;
inline constexpr int v2200100 = 2200100;
inline constexpr int v2200300 = 2200300;
inline constexpr int v2210000 = 2210000;
inline constexpr int v2210200 = 2210200;
inline constexpr int v2210300 = 2210300;
inline constexpr int v2210400 = 2210400;
inline constexpr int v2220000 = 2220000;
inline constexpr int v2220100 = 2220100;
inline constexpr int v2220200 = 2220200;
inline constexpr int v2230000 = 2230000;
inline constexpr int v2231000 = 2231000;
inline constexpr int v2232000 = 2232000;
inline constexpr int v2232300 = 2232300;
inline constexpr int v2240000 = 2240000;
inline constexpr int v2240300 = 2240300;
// The newest behaviour: above every threshold.
inline constexpr int latest = 2250000;
}  // namespace bv

// Number of threads running at an older behaviour version.
extern std::atomic<int> s_num_threads_not_at_latest_version;

// The behaviour version of the calling thread.
int get_global_version();

inline bool version_below(int threshold) {
    return s_num_threads_not_at_latest_version.load(std::memory_order_relaxed) != 0 &&
           get_global_version() < threshold;
}

inline bool version_in(int low, int high_inclusive) {
    if (s_num_threads_not_at_latest_version.load(std::memory_order_relaxed) == 0) {
        return bv::latest >= low && bv::latest <= high_inclusive;
    }
    const int v = get_global_version();
    return v >= low && v <= high_inclusive;
}

// Runs the calling thread at an older behaviour version for a scope.
class scoped_behaviour_version {
  public:
    explicit scoped_behaviour_version(int version);
    ~scoped_behaviour_version();
    scoped_behaviour_version(const scoped_behaviour_version&) = delete;
    scoped_behaviour_version& operator=(const scoped_behaviour_version&) = delete;

  private:
    int previous_;
};
