#include "engine/base/units.h"

#include <atomic>

namespace vx {

namespace {
// A plain constant-initialised value: nothing depends on the order of static initialisation.
std::atomic<int> gScreenPpi{96};
}  // namespace

void SetScreenPixelsPerInch(int ppi) { gScreenPpi.store(ppi > 0 ? ppi : 96); }
int ScreenPixelsPerInch() { return gScreenPpi.load(); }

}  // namespace vx
