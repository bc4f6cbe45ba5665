/*
 * Starts a Python peer with its standard streams on pipes and drives a session object against it
 * in a single thread. Each round of the loop reads what the peer sent, feeds it to the session,
 * polls the session, and writes the session's pending output back. The peer's stderr is gathered
 * along the way, because its verdict is taken from there once it has ended. The two read ends are
 * non-blocking, so one thread can serve both without stalling on either.
 */
#pragma once
// The independent YAPP end (tests/support/yapp_peer.py) as a child process on
// two pipes, and a loop that runs one of our sessions against it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program; the child is started with this process's
// environment.
extern char** environ;

namespace testing_support {

class YappPeerProcess {
 public:
  // If a pipe cannot be made, the constructor returns with pid_ still -1, so Started() is false.
  explicit YappPeerProcess(const std::vector<std::string>& args) {
    int to_child[2];
    int from_child[2];
    int errors[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0 || pipe(errors) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    // The child must not keep the parent's ends: holding the write end of its own stdin, it would
    // never see end of file there.
    for (int fd : {to_child[1], from_child[0], errors[0]})
      posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> argv_text{
        "python3", std::string(STATION_SOURCE_DIR) + "/tests/support/yapp_peer.py"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // argv holds pointers into the strings of argv_text, so that vector must be complete before
    // they are taken. The null pointer ends the list for posix_spawnp.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends, so reads on out_ and err_ can reach end of file when
    // the child exits.
    close(to_child[0]);
    close(from_child[1]);
    close(errors[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    err_ = errors[0];
    // The read loops run until nothing is left; on a blocking descriptor their last read would
    // wait for the child.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
    // Writing to a peer that has already exited then fails with EPIPE instead of killing the test
    // program. This holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
  }
  ~YappPeerProcess() {
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
    // A child already reaped by Exited() is left alone, since its pid may belong to another
    // process by now. Otherwise waitpid after the kill keeps a zombie from remaining.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would close the same descriptors and kill the same child a second time.
  YappPeerProcess(const YappPeerProcess&) = delete;
  YappPeerProcess& operator=(const YappPeerProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // A pipe may take only part of the bytes, so the loop goes on from where the last write stopped.
  // in_ is blocking, so a full pipe makes this wait.
  void Write(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && in_ >= 0) {
      const ssize_t n = ::write(in_, bytes.data() + at, bytes.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  // What arrived within wait_ms (empty when nothing).
  std::string Read(int wait_ms) {
    // Text on stderr ends the wait too, so the result can be empty before wait_ms is over.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    ::poll(fds, 2, wait_ms);
    DrainErrors();
    std::string got;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  bool Exited() {
    if (exited_) return true;
    int status = 0;
    // WNOHANG returns 0 while the child runs. Once the pid comes back the child is reaped, and
    // exited_ keeps later calls from waiting for it again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    // What the child wrote just before exiting is still in the pipe, and the RESULT line may be
    // among it.
    if (exited_) DrainErrors();
    return exited_;
  }
  // The peer's "RESULT word reason" line, or all it wrote on stderr.
  std::string ResultLine() const {
    const auto at = errors_.rfind("RESULT ");
    if (at == std::string::npos) return errors_;
    // 7 is the length of "RESULT ", so "RESULT ok done\n" gives "ok done".
    auto line = errors_.substr(at + 7);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
  }

 private:
  void DrainErrors() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) break;
      errors_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string errors_;
};

// Runs session (a yapp::Sender or Receiver) against the peer until both are
// over or 120 s pass; step is called each round with the time in ms.
template <class SessionT>
bool RunAgainstPeer(SessionT& session, YappPeerProcess& peer,
                    const std::function<void(std::uint64_t)>& step = {}) {
  const auto start = std::chrono::steady_clock::now();
  auto now_ms = [&] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  };
  while (now_ms() < 120'000) {
    // With output waiting the read only looks and returns at once; otherwise it sleeps up to 5 ms,
    // which keeps the loop from spinning.
    const std::string got = peer.Read(session.HasOutput() ? 0 : 5);
    if (!got.empty()) session.Feed(got, now_ms());
    session.Poll(now_ms());
    if (step) step(now_ms());
    if (session.HasOutput()) peer.Write(session.TakeOutput());
    // Both must be over: the session may finish while the peer is still writing its result.
    if (session.Finished() && peer.Exited()) return true;
  }
  return false;
}

}  // namespace testing_support
