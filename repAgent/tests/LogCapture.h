// Every ACE log line of the process, from all threads, for the life of the object.
#pragma once

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Backend.h>
#include <ace/Log_Record.h>

#include <mutex>
#include <string>
#include <vector>

namespace agenttest {

class LogCapture : public ACE_Log_Msg_Backend {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // Lines containing part, in order.
  std::vector<std::string> matching(const std::string& part) const;
  bool has(const std::string& part) const { return !matching(part).empty(); }
  // Index of the first line containing part, -1 when none.
  int indexOf(const std::string& part) const;
  void clear();

  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  ACE_Log_Msg_Backend* oldBackend_;
  unsigned long oldFlags_;
  unsigned long oldMask_;
};

}  // namespace agenttest
