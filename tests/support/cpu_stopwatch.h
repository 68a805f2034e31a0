#pragma once

#include <time.h>

namespace vxtest {

// The clock of the tests' hang and blow-up detectors: the processor time the test process spent
// (all its threads) since the stopwatch was made. Other work on a busy machine does not make it
// grow, so a bound set well above the worst case seen under the sanitizers holds on any machine
// and still catches a loop that does not end or work that grows out of proportion.
class CpuStopwatch {
 public:
  CpuStopwatch() : start_(Now()) {}
  double Seconds() const { return Now() - start_; }

 private:
  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  double start_;
};

}  // namespace vxtest
