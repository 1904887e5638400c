#pragma once

namespace live {

// TEST PERFORMANCE: times one call of each kernel this machine runs on noise and shows the
// figures beside the reference processors, then waits for a key (which it leaves waiting).
void run_performance_test();

}  // namespace live
