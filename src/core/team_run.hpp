// How a stage runs a few bodies on the threads it is lent: the driver's
// threads side by side, or one after another in a test.
#pragma once

#include <functional>

namespace zelk {

// Runs body(0), ..., body(n - 1), side by side or one after another in any
// order, body(0) on the calling thread; not_started(i) is called for a
// body(i) whose thread cannot start, before body(0).
using TeamRun = std::function<void(int n, const std::function<void(int)>& body,
                                   const std::function<void(int)>& not_started)>;

}  // namespace zelk
