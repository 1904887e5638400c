#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/disk_space.h"

namespace testing_support {

// A disk that takes only so many more bytes; without a limit, as many as the host's.
class LimitedDisk : public pc::DiskSpace {
 public:
  void set_room(std::optional<std::uint64_t> bytes) { room_ = bytes; }

  std::size_t take(std::size_t wanted) override {
    if (!room_) {
      return wanted;
    }
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *room_));
    *room_ -= taken;
    return taken;
  }

 private:
  std::optional<std::uint64_t> room_;
};

}  // namespace testing_support
