// The names this suite (and suites that share its support) use for the shared private
// $HOME with a credentials file, and for a scoped environment variable.
#pragma once

#include "DbrcHome.h"
#include "ScopedEnv.h"

using ArcTestHome = testsupport::DbrcHome;
using testsupport::ScopedEnv;
