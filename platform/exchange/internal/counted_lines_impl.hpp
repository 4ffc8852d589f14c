#pragma once
// Report lines that say how often each thing happened: "what" once,
// "N x what" more often, one line per thing in the order of its text.

#include <map>
#include <string>
#include <vector>

namespace exchange_internal {

class counted_lines {
  public:
    void add(const std::string& what, int times = 1) { counts_[what] += times; }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& [what, count] : counts_) {
            out.push_back(count == 1 ? what : std::to_string(count) + " x " + what);
        }
        return out;
    }

  private:
    std::map<std::string, int> counts_;
};

}  // namespace exchange_internal
