// The environment of one data-client run: instrument prefix INSTR, a monitoring and
// a header root directory of a private temporary directory, the technical
// programme, and a configuration file with the two switches.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "CDCConfFileInputter.h"
#include "Files.h"
#include "ScopedEnv.h"
#include "TempDir.h"

class DravelEnvironment {
 public:
  explicit DravelEnvironment(bool extensions = false, bool brokenShift = false)
      : conf_(dir_.file("dravel.cfg")) {
    mkdir(mon().c_str(), 0755);
    mkdir(hdr().c_str(), 0755);
    testsupport::writeFile(dir_.file("dravel.cfg"),
                           std::string("KESMO clusters: arc1:7777\nProduct to download: ALL\n") +
                               "Enable extension downloading: " + (extensions ? "Y" : "N") + "\n" +
                               "Enable broken template shifting: " + (brokenShift ? "Y" : "N") +
                               "\n");
    conf_.retrieve();
  }

  std::string mon() const { return dir_.file("mon"); }
  std::string hdr() const { return dir_.file("hdr"); }
  CDCConfFileInputter* conf() { return &conf_; }

 private:
  testsupport::TempDir dir_{"dravelenv"};
  testsupport::ScopedEnv offset_{"PUX_OFFSET", "0"};
  testsupport::ScopedEnv prefix_{"PUX_FILE_NAME", "INSTR"};
  testsupport::ScopedEnv mon_{"PUX_MON_DIR", dir_.file("mon")};
  testsupport::ScopedEnv hdr_{"PUX_HDR_DIR", dir_.file("hdr")};
  testsupport::ScopedEnv tech_{"TECH_PROG_ID", "60.A-9800(A)"};
  testsupport::ScopedEnv server_{"ZEL_DRAVEL_DB_SERVER", nullptr};
  CDCConfFileInputter conf_;
};
