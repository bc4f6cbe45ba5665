#include "skyvane/viewer_options.hpp"

#include <iterator>

namespace skyvane {

ViewerOptions ApplyOptions(const std::vector<std::string>& words, PainterKind painter) {
  ViewerOptions options;
  options.painter = painter;
  // The program's name is not an option, although on this system it may well be
  // a path that begins with '/' ("/cache/skyvane" would read as -c).
  const auto first = words.empty() ? words.rend() : std::prev(words.rend());
  for (auto word = words.rbegin(); word != first; ++word) {
    if (word->size() < 2 || ((*word)[0] != '-' && (*word)[0] != '/')) continue;
    switch ((*word)[1]) {
      case '1':
        options.single_port_tnc = true;
        options.messages.emplace_back("Set for single port TNC\n");
        break;
      case 'c':
        options.painter = PainterKind::cga;
        options.messages.emplace_back("Using CGA\n");
        break;
      case 'e':
        options.painter = PainterKind::ega;
        options.messages.emplace_back("Using EGA\n");
        break;
      default:
        break;
    }
  }
  return options;
}

}  // namespace skyvane
