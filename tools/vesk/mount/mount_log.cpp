/*
 * Routes the mount's messages through one flag, which is set once and not cleared.
 */
#include "mount/mount_log.h"

#include <syslog.h>

#include <iostream>

namespace vesk::tool::mount {
namespace {

bool toSystemLog = false;

}  // namespace

void LogToSystemLog() {
  openlog("vesk-mount", LOG_PID, LOG_USER);
  toSystemLog = true;
}

void Log(const std::string& text) {
  if (toSystemLog) {
    // The fixed format keeps percent signs in the text literal.
    syslog(LOG_ERR, "%s", text.c_str());
    return;
  }
  std::cerr << "vesk mount: " << text << std::endl;
}

}  // namespace vesk::tool::mount
