// A private database server with the media and observations tables, the media
// libraries configured for it, a credentials file, and request 42 (USER, media type
// TDVD, units "PKG%.3d") whose stage directory the tests fill. The tools run as
// child processes in the private working directory, where their logs land.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "TempDir.h"

struct ToolRun {
  int status;
  std::string output;
};

class MediaToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The request's stage directory <work>/user/42.pkg42.
  std::string stage() const { return work_.path() + "/user/42.pkg42"; }
  // Writes a file of the stage (directories made); returns its path.
  std::string stageFile(const std::string& name, const std::string& content);
  // A file of size bytes, made with gzip (G) or compress (U) when compression is set.
  std::string stageData(const std::string& name, size_t size, char compression = ' ');

  ToolRun run(const std::string& program, const std::vector<std::string>& args);
  // The same as the unprivileged user, with the working tree handed to it.
  ToolRun runUnprivileged(const std::string& program, const std::vector<std::string>& args);

  std::vector<std::string> rows(const std::string& sql) { return server_->query(sql); }
  std::string row(const std::string& sql);
  void sql(const std::string& text) { server_->query(text); }
  int connections(const std::string& name);
  // An independent connection under an application name, held until released.
  std::unique_ptr<testsupport::ChildProcess> holder(const std::string& name);
  // The eight letters of the CRC of text, as the tools name their connections.
  static std::string letters(const std::string& text);
  // Installs the uncompressed-size script for the tools (a path to a program).
  void useScript(const std::string& path);
  std::string writeScript(const std::string& name, const std::string& body);

  testsupport::TempDir work_;
  std::unique_ptr<testsupport::DbServer> server_;
  char oldDir_[4096];
};
