// A private archive for one-shot ingestions: the stand-in database server with the
// observations, brel and ambient schemas, a credentials file whose DPREP alias logs
// into observations, a data root with the night 2007-03-04, and Lumbrel run as a
// child process with the server-client environment (rcp/rsh stand-ins on PATH).
#pragma once

#include <cstdlib>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ArcTestHome.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "Files.h"
#include "TempDir.h"
#include "VemsTestEnv.h"

namespace lumbreltest {

using vemstest::ownUser;

// One card of a frame: a keyword with a typed value, or a commentary card.
struct Card {
  enum Kind { STRING, INT, DOUBLE, LOGICAL, COMMENT } kind;
  std::string name;
  std::string text;
  double number = 0;
};
inline Card str(const std::string& n, const std::string& v) { return {Card::STRING, n, v, 0}; }
inline Card num(const std::string& n, double v) { return {Card::DOUBLE, n, "", v}; }
inline Card integer(const std::string& n, long v) {
  return {Card::INT, n, "", static_cast<double>(v)};
}
inline Card logical(const std::string& n, bool v) { return {Card::LOGICAL, n, "", v ? 1.0 : 0.0}; }
inline Card comment(const std::string& t) { return {Card::COMMENT, "COMMENT", t, 0}; }

class LumbrelFixture : public ::testing::Test {
 protected:
  static testsupport::DbServer::Options schemas() {
    testsupport::DbServer::Options o;
    o.schemaFiles = {OBSERVATIONS_SCHEMA, BREL_SCHEMA, AMBIENT_SCHEMA};
    // As at the archive: the DPREP login works in observations.
    o.database = "observations";
    return o;
  }
  void SetUp() override {
    home_.writeDbrc("TESTSRV observations " + db_.user() + " " +
                    ArcTestHome::encipher(db_.password()) + " DPREP\n");
    data_ = dir_ / "data";
    night_ = data_ + "/2007-03-04";
    quz_ = dir_ / "quz";
    ::mkdir(data_.c_str(), 0755);
    ::mkdir(night_.c_str(), 0755);
    ::mkdir(quz_.c_str(), 0755);
  }

  std::map<std::string, std::string> environment() const {
    const char* path = std::getenv("PATH");
    return {{"HOST", "wshost"},
            {"USER", ownUser()},
            {"TZ", "UTC"},
            {"QUZ_DATA", data_},
            {"QUZ_LOG", dir_.path()},
            {"QUZ_CONFIG", ownUser() + "@wshost:" + quz_},
            {"STANDIN_DOWN_HOSTS", dir_ / "down-hosts"},
            {"PATH", std::string(RSH_STANDIN_BIN) + ":" + (path ? path : "/usr/bin:/bin")}};
  }

  // Runs a one-shot ingestion; its log text is returned (and kept in log_).
  std::string ingest(const std::string& file, const std::vector<std::string>& more = {}) {
    const std::string logFile = dir_ / "lumbrel.log";
    ::unlink(logFile.c_str());
    std::vector<std::string> argv = {LUMBREL_BIN, "-file", file, "-logname", logFile};
    argv.insert(argv.end(), more.begin(), more.end());
    testsupport::ChildProcess::Options o;
    o.outputPath = dir_ / "lumbrel.out";
    o.environment = environment();
    o.workingDirectory = dir_.path();
    testsupport::ChildProcess child(argv, o);
    const int status = child.wait(60000);
    EXPECT_EQ(0, status) << output();
    log_ = read(logFile);
    return log_;
  }
  std::string output() const { return read(dir_ / "lumbrel.out"); }
  static std::string read(const std::string& path) {
    try {
      return testsupport::readFile(path);
    } catch (...) {
      return "";
    }
  }
  bool logHas(const std::string& text) const { return log_.find(text) != std::string::npos; }
  int logCount(const std::string& text) const {
    int n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }

  // Writes a frame into the night directory: a primary header with the cards and, for
  // each extension count, an empty image extension with one card.
  std::string frame(const std::string& name, const std::vector<Card>& cards, int extensions = 0,
                    int naxis = 0) {
    const std::string path = night_ + "/" + name;
    ::unlink(path.c_str());
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_file(&f, path.c_str(), &status);
    long axes[2] = {4, 3};
    fits_create_img(f, SHORT_IMG, naxis, axes, &status);
    for (const Card& c : cards) write(f, c, status);
    for (int e = 1; e <= extensions; ++e) {
      fits_create_img(f, SHORT_IMG, 0, axes, &status);
      int n = e;
      fits_write_key(f, TINT, "EXTNO", &n, "extension number", &status);
    }
    fits_close_file(f, &status);
    EXPECT_EQ(0, status) << name;
    return path;
  }
  static void write(fitsfile* f, const Card& c, int& status) {
    switch (c.kind) {
      case Card::STRING:
        fits_write_key(f, TSTRING, c.name.c_str(), const_cast<char*>(c.text.c_str()), "a text",
                       &status);
        break;
      case Card::INT: {
        long v = static_cast<long>(c.number);
        fits_write_key(f, TLONG, c.name.c_str(), &v, "an integer", &status);
        break;
      }
      case Card::DOUBLE: {
        double v = c.number;
        fits_write_key(f, TDOUBLE, c.name.c_str(), &v, "a number", &status);
        break;
      }
      case Card::LOGICAL: {
        int v = c.number != 0;
        fits_write_key(f, TLOGICAL, c.name.c_str(), &v, "a flag", &status);
        break;
      }
      case Card::COMMENT:
        fits_write_comment(f, c.text.c_str(), &status);
        break;
    }
  }

  std::vector<std::string> query(const std::string& sql) { return db_.query(sql); }
  size_t journalCount(const std::string& part) const {
    size_t n = 0;
    for (const auto& e : db_.journal())
      if (e.kind == "batch" && e.text.find(part) != std::string::npos) ++n;
    return n;
  }

  testsupport::TempDir dir_{"lumbreltest"};
  testsupport::DbServer db_{schemas()};
  ArcTestHome home_;
  ScopedEnv dsquery_{"DSQUERY", nullptr};
  std::string data_, night_, quz_, log_;
};

}  // namespace lumbreltest
