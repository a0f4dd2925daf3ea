/*
 * Defines kVersion from the SEMBRANI_VERSION macro, which the build must supply.
 */
#include "util/settings.h"

namespace sembrani {

const char* const kVersion = SEMBRANI_VERSION;

}  // namespace sembrani
