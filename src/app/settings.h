// The settings the shipped program runs with: the built-in values, with the configuration server
// and its key from the build.
#pragma once

#include "util/settings.h"

namespace sembrani::app {

BuiltinSettings shipped_settings();

}  // namespace sembrani::app
