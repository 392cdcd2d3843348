#pragma once

// The three ways a file is opened for use (shared for reading, exclusive for reading, exclusive
// for reading and writing), for tables of two opens of one file on each system.

#include <string>

#include "platform/platform.h"

namespace tarnwick::test_support {

enum class OpenKind { SharedRead, ExclusiveRead, ExclusiveReadWrite };

inline platform::Opened OpenAs(OpenKind kind, const std::string& name) {
  switch (kind) {
    case OpenKind::SharedRead:
      return platform::OpenSharedForReading(name);
    case OpenKind::ExclusiveRead:
      return platform::OpenExclusive(name, platform::Access::Read);
    case OpenKind::ExclusiveReadWrite:
      return platform::OpenExclusive(name, platform::Access::ReadWrite);
  }
  return {};
}

}  // namespace tarnwick::test_support
