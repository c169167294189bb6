// The logger on which every data-client class writes: the one CZelUtilsLogs::init
// named. Callers test the level before they build a message.
#pragma once

#include <log4cplus/logger.h>

#include "CZelUtilsLogs.h"

inline log4cplus::Logger dravelLogger() {
  return log4cplus::Logger::getInstance(CZelUtilsLogs::_instanceNameStr);
}
