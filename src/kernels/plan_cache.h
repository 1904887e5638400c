#pragma once

#include <string>

namespace kernels::spectral {

// Where the transform's measured plans are kept between runs, as the planner's own text. The
// kernels only compute; whoever runs them owns the storage and hands it in.
class PlanCache {
 public:
  virtual ~PlanCache() = default;
  // The plans stored by an earlier run; empty when there are none.
  virtual std::string load() = 0;
  // Called only when planning measured something that `load` did not hold.
  virtual void save(const std::string& plans) = 0;
};

}  // namespace kernels::spectral
