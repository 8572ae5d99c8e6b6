#include "driver/signal_cleanup.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelk {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kNbSignals = sizeof kSignals / sizeof kSignals[0];

// File-scope state on purpose: a signal handler can reach nothing else.
// `armed` is the only field the handler reads besides the path; it is set
// after the path is complete and cleared before the slot is reused.
struct Slot {
  std::atomic<bool> armed{false};
  bool used = false;  // guarded by g_mutex
  char path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

Slot g_slots[kMaxCleanupPaths];
std::mutex g_mutex;
int g_nb_used = 0;                               // guarded by g_mutex
struct sigaction g_previous[kNbSignals];         // written before the handler is installed
std::atomic<bool> g_installed[kNbSignals] = {};  // our handler is in place for the signal

extern "C" void remove_temporaries_and_reraise(int sig) {
  const int saved_errno = errno;
  for (Slot& slot : g_slots) {
    if (slot.armed.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  for (int i = 0; i < kNbSignals; ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  }
  // The signal is blocked while its handler runs: it is delivered again,
  // to the previous action, as soon as the handler returns.
  ::raise(sig);
  errno = saved_errno;
}

void install_handlers() {
  for (int i = 0; i < kNbSignals; ++i) {
    struct sigaction current {};
    ::sigaction(kSignals[i], nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;
    g_previous[i] = current;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_reraise;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_installed[i].store(true);
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

void restore_handlers() {
  for (int i = 0; i < kNbSignals; ++i) {
    if (!g_installed[i].load()) continue;
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i].store(false);
  }
}

// Stores `path` in a free slot for the handler; the slot, or -1.
int register_temporary(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (int k = 0; k < kMaxCleanupPaths; ++k) {
    Slot& slot = g_slots[k];
    if (slot.used) continue;
    slot.used = true;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.armed.store(true, std::memory_order_release);
    if (g_nb_used++ == 0) install_handlers();
    return k;
  }
  return -1;
}

}  // namespace

int make_registered_temporary(std::string& templ, int* slot) {
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  for (const int sig : kSignals) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous);
  const int fd = ::mkstemp(templ.data());
  *slot = fd >= 0 ? register_temporary(templ) : -1;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return fd;
}

void unregister_temporary(int slot) {
  if (slot < 0 || slot >= kMaxCleanupPaths) return;
  const std::lock_guard<std::mutex> lock(g_mutex);
  Slot& s = g_slots[slot];
  if (!s.used) return;
  s.armed.store(false, std::memory_order_release);
  s.used = false;
  if (--g_nb_used == 0) restore_handlers();
}

}  // namespace zelk
