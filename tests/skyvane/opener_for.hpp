#pragma once
// A port opener for the viewer's tests: every line it opens is a fake line on
// the test's record, which outlives it (the driver destroys its line on restoring).

#include <memory>

#include "skyvane/viewer_port.hpp"
#include "tests/support/fake_serial_line.hpp"

namespace testing_support {

inline skyvane::LineOpener OpenerFor(LineRecord& record) {
  return [&record](int) {
    return pc::SerialOpenResult{std::make_unique<FakeSerialLine>(record), {}};
  };
}

}  // namespace testing_support
