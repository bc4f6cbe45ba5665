#pragma once
// WEFAX mode's screen: every received byte painted as eight pixels on the EGA or
// CGA graphics page, keys read in the gaps of the stream, until F1.

#include <cstdint>
#include <optional>

#include "skyvane/picture_saver.hpp"
#include "skyvane/raster_geometry.hpp"
#include "skyvane/viewer_bios.hpp"
#include "skyvane/viewer_port.hpp"
#include "skyvane/wefax_raster.hpp"

namespace pc {
class Machine;
}

namespace skyvane {

class WefaxPainter {
 public:
  WefaxPainter(PainterKind kind, ViewerPort& port, ViewerBios& bios, pc::Machine& machine)
      : geometry_(RasterGeometry::For(kind)), port_(port), bios_(bios), machine_(machine) {}

  // Returns after F1, with Ctrl-C sent to the TNC and the remembered mode set again.
  void Run();

  // The last picture save of this run, if any.
  const std::optional<base::Result<std::string>>& LastSave() const { return last_save_; }

 private:
  // True for the key that leaves.
  [[nodiscard]] bool Act(WefaxRaster& raster, std::uint16_t key);
  void Save();

  RasterGeometry geometry_;
  ViewerPort& port_;
  ViewerBios& bios_;
  pc::Machine& machine_;
  std::optional<base::Result<std::string>> last_save_;
};

}  // namespace skyvane
