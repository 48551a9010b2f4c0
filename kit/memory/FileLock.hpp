#pragma once
// FileLock now lives in kit/base (settings need it too); this path keeps older includes
// building.
#include "kit/base/FileLock.hpp"
