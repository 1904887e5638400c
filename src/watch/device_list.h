#pragma once

#include <ostream>

namespace watch {

// Lists the capture devices under the names device:NAME takes; false when none can be listed.
bool list_devices(std::ostream& out);

}  // namespace watch
