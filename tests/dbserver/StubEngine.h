// A canned dbs::Engine for testing the protocol layer without SQL: each batch is a
// small command ("rows 5", "types", "okbadok", ...) answered with fixed results.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace stub {

class StubEngine : public dbs::Engine {
 public:
  void loadSchemaFile(const std::string&) override {}
  bool hasDatabase(const std::string& name) const override {
    return name == "master" || name == "obs";
  }
  void enableTestHooks(bool) override {}
  void setKillHandler(std::function<bool(int)> handler) override { kill_ = std::move(handler); }
  std::unique_ptr<dbs::Session> openSession(const dbs::SessionInfo& info) override;

  std::vector<dbs::SessionInfo> sessions() const;
  std::atomic<int> liveSessions{0};
  std::function<bool(int)> kill_;

 private:
  mutable std::mutex mutex_;
  std::vector<dbs::SessionInfo> sessions_;
};

// The single result set of "types": one column per wire type, then a row of NULLs
// and a row of empty strings.
std::vector<dbs::Column> typeColumns();
std::vector<dbs::Row> typeRows();

}  // namespace stub
