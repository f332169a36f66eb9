#include "RepairRun.h"

#include <gtest/gtest.h>

#include "FakeWindows.h"
