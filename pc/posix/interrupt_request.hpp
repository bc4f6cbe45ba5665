#pragma once
// Ctrl-C (SIGINT) or SIGTERM as a request to finish: while an InterruptRequest
// lives, the first such signal only sets a flag that the program's loop reads, so
// it can save what it holds and exit normally. A second one takes the default
// action (the program ends at once), in case the loop is stuck.

namespace pc {

class InterruptRequest {
 public:
  InterruptRequest();
  ~InterruptRequest();
  InterruptRequest(const InterruptRequest&) = delete;
  InterruptRequest& operator=(const InterruptRequest&) = delete;

  // A signal came since this was made.
  [[nodiscard]] bool asked() const;
};

}  // namespace pc
