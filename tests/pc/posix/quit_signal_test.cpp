/*
 * Checks how a first SIGTERM or SIGHUP becomes a request to quit. While an Armed object lives, the
 * signal makes its descriptor readable and due() returns the signal's number, except during a
 * Deferred scope or stack unwinding. The tests raise real signals in their own process; those that
 * should kill it run in a death test's child.
 */
#include "pc/posix/quit_signal.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>

namespace pc::quit_signal {
namespace {

class Eventfd {
 public:
  Eventfd() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Eventfd() { close(fd); }
  // Only looks, with no waiting, and never drains the counter. A wake-up therefore stays visible,
  // and each signal needs a fresh object.
  bool readable() const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  const int fd;
};

TEST(QuitSignal, AFirstTermOrHupAsksOnceAndWakesTheProgram) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Eventfd wake;
    {
      const Armed armed(wake.fd);
      EXPECT_EQ(due(), 0);
      // raise() returns only after the handler has run, so the checks below need no waiting.
      raise(sig);  // would end the test program without the request
      EXPECT_TRUE(wake.readable());
      EXPECT_EQ(due(), sig);
      EXPECT_EQ(due(), sig) << "the request stays until the program has ended";
      {
        const Deferred restoring;
        EXPECT_EQ(due(), 0) << "a restore in a destructor finishes first";
      }
      EXPECT_EQ(due(), sig);
    }
    EXPECT_EQ(due(), 0) << "no request outlives the armed program";
  }
}

TEST(QuitSignal, NotDueWhileAnExceptionIsOnItsWayOut) {
  Eventfd wake;
  const Armed armed(wake.fd);
  raise(SIGTERM);
  struct Probe {
    int& seen;
    ~Probe() { seen = due(); }
  };
  // Starts at -1 so that a probe that never ran cannot pass for an answer of 0.
  int seen_while_unwinding = -1;
  try {
    const Probe probe{seen_while_unwinding};
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(seen_while_unwinding, 0);
  EXPECT_EQ(due(), SIGTERM);
}

TEST(QuitSignal, AnIgnoredSignalStaysIgnored) {
  Eventfd wake;
  // This must come before Armed is built, which has to find the signal already ignored and leave
  // it so.
  std::signal(SIGHUP, SIG_IGN);
  {
    const Armed armed(wake.fd);
    raise(SIGHUP);
    EXPECT_EQ(due(), 0);
    EXPECT_FALSE(wake.readable());
  }
  std::signal(SIGHUP, SIG_DFL);
}

TEST(QuitSignal, OnlyTermAndHupAreTaken) {
  Eventfd wake;
  const Armed armed(wake.fd);
  EXPECT_FALSE(take(SIGINT));
  EXPECT_FALSE(take(SIGSEGV));
  EXPECT_TRUE(take(SIGTERM));
  EXPECT_FALSE(take(SIGHUP)) << "a second signal is not a second request";
}

TEST(QuitSignalDeathTest, ASecondSignalOrOneWithNothingArmedEndsTheProgram) {
  // The child reaches _exit(0) only if the second signal did not kill it, and then the check
  // fails.
  EXPECT_EXIT(
      {
        Eventfd wake;
        const Armed armed(wake.fd);
        raise(SIGTERM);
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        raise(SIGHUP);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
}  // namespace pc::quit_signal
