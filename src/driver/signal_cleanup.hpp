// Removal of the run's temporary files when SIGTERM, SIGINT or SIGHUP ends
// it. A handler may call only async-signal-safe functions, so the paths are
// copied in advance into a small fixed table that the handler reads; it
// unlinks every registered path, puts back the action that was in place
// before, and raises the signal again, so that the process still ends by
// that signal (its exit status is the signal's). A signal that was ignored
// when the first path was registered (nohup) stays ignored. The handlers are
// installed while at least one path is registered and removed with the last
// one. SIGKILL cannot be caught: a killed run leaves its temporary behind.
#pragma once

#include <string>

namespace zelk {

// Room for the temporaries of one run: the results and the picture, with a
// spare slot.
constexpr int kMaxCleanupPaths = 4;

// mkstemp(templ), and the name it made registered for removal on those
// signals, with the three signals held meanwhile, so that no signal falls
// between the creation and the registration. Returns the descriptor (templ
// holds the name), or -1 when mkstemp fails; *slot receives the slot, or -1
// when every slot is taken or the name cannot be stored (the file is then
// simply not removed on a signal).
int make_registered_temporary(std::string& templ, int* slot);

// Forgets a slot returned by make_registered_temporary (-1 is ignored). Call it
// after the temporary was renamed or removed, never before, so that no
// instant is left where a signal would leave the file behind.
void unregister_temporary(int slot);

}  // namespace zelk
