#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace scan {

// --events beside --output-dir, which skips the recordings whose CSV is there: the events file
// of an earlier run keeps the lines of those `finished` recordings, and loses those of the
// others (read again, they tell their events again) and a line cut short by a stop. It is
// rewritten aside and renamed, so that a failure leaves it as it was; the run then appends to
// it. Done, or why it could not be prepared.
common::Result<void> keep_finished_events(const std::string& path,
                                          const std::vector<std::string>& finished);

}  // namespace scan
