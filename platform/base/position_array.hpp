#pragma once
// An owned, growable array of positions.

#include <cstddef>
#include <vector>

#include "platform/base/vector_types.hpp"

namespace QOR {

class position_array {
  public:
    position_array() = default;

    void add(const position& p) { points_.push_back(p); }
    int count() const { return static_cast<int>(points_.size()); }
    const position& operator[](int i) const { return points_[static_cast<std::size_t>(i)]; }
    position& operator[](int i) { return points_[static_cast<std::size_t>(i)]; }
    // Empties the array and keeps its storage.
    void clear() { points_.clear(); }
    const position* begin() const { return points_.data(); }
    const position* end() const { return points_.data() + points_.size(); }

  private:
    std::vector<position> points_;
};

}  // namespace QOR
