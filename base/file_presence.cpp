/*
 * Returns true only when the platform lookup classes the name as Other.
 */
#include "base/file_presence.h"

#include "platform/platform.h"

namespace tarnwick {

bool FileIsPresent(const std::string& name) {
  return platform::LookUpName(name) == platform::NameKind::Other;
}

}  // namespace tarnwick
