// The ways a stage's team of bodies may run (core/team_run.hpp), for the
// tests that compare a build on threads with the serial one: side by side
// on threads, one after another (the last first), or with every thread but
// the caller's failing to start.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "core/team_run.hpp"

namespace zelk::test {

struct NamedTeamRun {
  const char* name;
  TeamRun run;
};

inline std::vector<NamedTeamRun> team_runs() {
  return {
      {"threads",
       [](int n, const std::function<void(int)>& body, const std::function<void(int)>&) {
         std::vector<std::thread> started;
         for (int i = 1; i < n; ++i) started.emplace_back(body, i);
         body(0);
         for (std::thread& t : started) t.join();
       }},
      {"last first",
       [](int n, const std::function<void(int)>& body, const std::function<void(int)>&) {
         for (int i = n - 1; i >= 0; --i) body(i);
       }},
      {"none started",
       [](int n, const std::function<void(int)>& body,
          const std::function<void(int)>& not_started) {
         for (int i = 1; i < n; ++i) not_started(i);
         body(0);
       }},
  };
}

}  // namespace zelk::test
