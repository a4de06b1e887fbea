#include "platform/VersionInfo.h"

#include "platform/Version.h"

namespace Platform
{

bool ReadFileVersion(SFileVersion& version)
{
    version.mostSignificant = (uint32_t(TIDEWICK_VERSION_MAJOR) << 16) | uint32_t(TIDEWICK_VERSION_MINOR);
    version.leastSignificant = (uint32_t(TIDEWICK_VERSION_PATCH) << 16) | uint32_t(TIDEWICK_VERSION_BUILD);
    return true;
}

} // namespace Platform
