// The volume tools' tests: a stand-in server with the archive-directory tables, a
// credentials file and a libCaddis configuration in a private working directory,
// and the tool run there as a child process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DbServer.h"
#include "TempDir.h"

namespace volumetest {

struct ToolRun {
  int status;  // as the shell sees it
  std::string output;
};

class VolumeToolTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs binary with args in the work directory; env is set on top.
  ToolRun run(const std::string& binary, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {},
              const std::vector<std::string>& unset = {}, const std::string& stdinText = "",
              const std::vector<std::string>& prefix = {});
  std::vector<std::string> rows(const std::string& sql) { return server_->query(sql); }
  std::string workFile(const std::string& name) const { return work_.file(name); }
  // Statements of the journal's executed SQL that contain text.
  std::vector<std::string> journalSql(const std::string& text) const;

  testsupport::TempDir work_{"volumetool"};
  std::unique_ptr<testsupport::DbServer> server_;
};

// Writes a file (and its directories) below root.
void makeFile(const std::string& root, const std::string& relative, const std::string& content);
// The removable-volume marker at root.
void makeMarker(const std::string& root, const std::string& label, const std::string& created,
                const std::string& fileSystem);
// A .gz or .Z copy of content made by gzip or compress.
std::string gzipBytes(const std::string& content);
std::string compressBytes(const std::string& content);

}  // namespace volumetest
