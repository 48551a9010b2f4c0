// The interface's meta-object (its signals) is generated for this file.
#include "app/platform/session/DesktopWindows.hpp"
