/*
 * Steers a child process that holds a lock, and looks from outside at the files a process has
 * open. The child reports by one byte on its output, which held() reads; release() and kill() then
 * end the child through Started::wait(). That call drains and closes the output, so held() has to
 * come first.
 */
#include "tests/app/lock_holder.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace app_test {

namespace {

namespace fs = std::filesystem;

// Long enough for any machine; only a broken program reaches it.
constexpr auto kEventBound = std::chrono::seconds(60);

}  // namespace

LockHolder::LockHolder(const Site& site, const std::string& dos_plain)
    : process_(site.start(LOCK_HOLDER_PATH, {dos_plain}, {"TOBRAX_LOCK_WAIT=60"})) {}

bool LockHolder::held() {
  pollfd ready{process_->out_fd(), POLLIN, 0};
  const int bound_ms =
      static_cast<int>(std::chrono::milliseconds(kEventBound).count());
  int polled;
  while ((polled = poll(&ready, 1, bound_ms)) < 0 && errno == EINTR) {
  }
  char said = 0;
  // A child that ends without a word also wakes the poll; the read then gets 0 bytes and the
  // answer is false at once.
  if (polled != 1 || read(process_->out_fd(), &said, 1) != 1) return false;
  return said == 'H';
}

int LockHolder::release() {
  process_->close_input();
  return process_->wait().status;
}

void LockHolder::kill() {
  ::kill(process_->pid(), SIGKILL);
  (void)process_->wait();
}

bool holds_open(pid_t pid, const std::string& host_path) {
  std::error_code error;
  // The links under /proc name resolved paths, so host_path is resolved too; a file that does not
  // exist gives false without waiting.
  const fs::path wanted = fs::canonical(host_path, error);
  if (error) return false;
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + kEventBound;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      std::error_code unreadable;  // a descriptor closed meanwhile
      // A failed read gives an empty path, which never equals wanted.
      if (fs::read_symlink(entry.path(), unreadable) == wanted) return true;
    }
    if (error && !fs::exists(descriptors)) return false;  // ended
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // look again
  }
  return false;
}

}  // namespace app_test
