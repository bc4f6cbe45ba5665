#pragma once
// Puts the TNC back after WEFAX mode, from the destructor, so that leaving the
// painter by a key, by a closed window or by any other exception restores it the
// same way: a carriage return and the prompt, the cursor to row 22, MAXUSERS as
// it was (unless the TNC has a single port), and a last carriage return.

#include <optional>
#include <string>

#include "skyvane/tnc_dialogue.hpp"
#include "skyvane/viewer_bios.hpp"
#include "skyvane/viewer_port.hpp"

namespace skyvane {

class TncRestore {
 public:
  // saved_max_users: the MAXUSERS line to send back, none for a single-port TNC.
  TncRestore(ViewerPort& port, TncDialogue& dialogue, ViewerBios& bios,
             std::optional<std::string> saved_max_users)
      : port_(port),
        dialogue_(dialogue),
        bios_(bios),
        saved_max_users_(std::move(saved_max_users)) {}
  ~TncRestore();
  TncRestore(const TncRestore&) = delete;
  TncRestore& operator=(const TncRestore&) = delete;

 private:
  ViewerPort& port_;
  TncDialogue& dialogue_;
  ViewerBios& bios_;
  std::optional<std::string> saved_max_users_;
};

}  // namespace skyvane
