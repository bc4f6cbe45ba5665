#pragma once
// The viewer's command line: words beginning with '-' or '/', of which only the
// character after that counts. The words are examined from the last to the first,
// so of two painter options the leftmost decides. The first word, the program's
// name, is never taken for an option.

#include <string>
#include <vector>

namespace skyvane {

enum class PainterKind { ega, cga };

struct ViewerOptions {
  bool single_port_tnc = false;  // SinglePortTnc
  PainterKind painter = PainterKind::cga;
  // One message per option applied, in the order applied.
  std::vector<std::string> messages;
};

// words: the program's name first, then the arguments. painter: the probe's choice.
ViewerOptions ApplyOptions(const std::vector<std::string>& words, PainterKind painter);

}  // namespace skyvane
