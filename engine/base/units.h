#pragma once

namespace vx {

// The screen's pixels per inch, from which pixel measurements derive. The application sets
// it once at start-up from the screen it runs on; until then (and in every test) it is 96.
void SetScreenPixelsPerInch(int ppi);
int ScreenPixelsPerInch();

}  // namespace vx
