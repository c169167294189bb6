// The environment of one raw-frame run: monitoring, header and raw root directories
// in a private temporary directory, the delivery login in a private HOME's .dbrc,
// this host and the archive user, and a configuration file naming the archive
// servers (and, for master calibrations, product blocks).
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "CDCConfFileInputter.h"
#include "DbrcHome.h"
#include "Files.h"
#include "ScopedEnv.h"
#include "TempDir.h"

const std::string DELIVERY_USER = "deliverer";
const std::string DELIVERY_PASSWORD = "s3cr'et+/pw";

class RawFrames {
 public:
  explicit RawFrames(const std::string& clusters = "127.0.0.1:1", const std::string& blocks = "")
      : conf_(dir_.file("dravel.cfg")) {
    mkdir(mon().c_str(), 0755);
    mkdir(dir_.file("hdr").c_str(), 0755);
    mkdir(raw().c_str(), 0755);
    home_.writeDbrc("dravel username " + DELIVERY_USER + " " +
                    testsupport::DbrcHome::encipher(DELIVERY_PASSWORD) + "\n");
    testsupport::writeFile(dir_.file("dravel.cfg"), "KESMO clusters: " + clusters + "\n" + blocks);
    conf_.retrieve();
  }

  // For a death test's child, which re-runs the test and ends by exit without
  // unwinding: its own copies of the directory and the HOME go at exit.
  void removeAtExit() const {
    static std::string paths[2];
    paths[0] = dir_.path();
    paths[1] = home_.path();
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& path : paths) std::filesystem::remove_all(path, ignored);
    });
  }

  std::string mon() const { return dir_.file("mon"); }
  std::string raw() const { return dir_.file("raw"); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const testsupport::DbrcHome& home() const { return home_; }
  CDCConfFileInputter* conf() { return &conf_; }
  std::string hdrList(const std::string& date) const {
    return mon() + "/list_hdr_" + date + ".txt";
  }
  std::string status() const {
    struct stat info;
    const std::string path = mon() + "/PUX_STATUS";
    return stat(path.c_str(), &info) == 0 ? testsupport::readFile(path) : std::string();
  }

 private:
  testsupport::TempDir dir_{"dravelraw"};
  testsupport::DbrcHome home_;
  testsupport::ScopedEnv offset_{"PUX_OFFSET", "0"};
  testsupport::ScopedEnv prefix_{"PUX_FILE_NAME", "INSTR"};
  testsupport::ScopedEnv mon_{"PUX_MON_DIR", dir_.file("mon")};
  testsupport::ScopedEnv hdr_{"PUX_HDR_DIR", dir_.file("hdr")};
  testsupport::ScopedEnv tech_{"TECH_PROG_ID", "60.A-9800(A)"};
  testsupport::ScopedEnv rawDir_{"PUX_RAW_DIR", dir_.file("raw")};
  testsupport::ScopedEnv host_{"HOSTNAME", "opshost"};
  testsupport::ScopedEnv user_{"ARCHIVE_USER", "dcops"};
  testsupport::ScopedEnv instrument_{"MCAL_INSTRUMENT", "INSTR"};
  testsupport::ScopedEnv server_{"ZEL_DRAVEL_DB_SERVER", nullptr};
  CDCConfFileInputter conf_;
};

// Captures std::cout, std::cerr and feeds std::cin for the life of the object.
class StreamsCapture {
 public:
  explicit StreamsCapture(const std::string& input = "")
      : in_(input),
        oldIn_(std::cin.rdbuf(in_.rdbuf())),
        oldOut_(std::cout.rdbuf(out_.rdbuf())),
        oldErr_(std::cerr.rdbuf(err_.rdbuf())) {}
  ~StreamsCapture() {
    std::cin.rdbuf(oldIn_);
    std::cin.clear();
    std::cout.rdbuf(oldOut_);
    std::cerr.rdbuf(oldErr_);
  }
  StreamsCapture(const StreamsCapture&) = delete;
  StreamsCapture& operator=(const StreamsCapture&) = delete;
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* oldIn_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};
