// Built only by the test Layers.PlatformPrivateHeaderIsOutOfReach, which expects this file not to
// compile: a layer above the platform sees platform.h, not the platform's own headers.
#include "platform/file_access.h"
