// A listener that keeps what it receives, for routing and failure tests.
#pragma once

#include <string>
#include <vector>

#include "SybaseMessageListener.h"

namespace testsupport {

// The text is an own copy, so a record can be read after the callback's buffers are gone.
struct ReceivedError {
  int severity;
  int dberr;
  int oserr;
  std::string text;
};

struct ReceivedInfo {
  int msgno;
  int severity;
  std::string text;
};

class RecordingListener : public SybaseMessageListener {
 public:
  void errorMessage(int severity, int dberr, int oserr, char* dberrstr, char*) override {
    // A null text is stored as an empty string, because a std::string must not be built from a
    // null pointer.
    errors.push_back({severity, dberr, oserr, dberrstr ? dberrstr : ""});
  }
  void infoMessage(int msgno, int, int severity, char* msgtext, char*, char*, int) override {
    infos.push_back({msgno, severity, msgtext ? msgtext : ""});
  }
  // Only the number is compared, so severity, order and repeats play no part in the answer.
  bool hasError(int dberr) const {
    for (const auto& e : errors) {
      if (e.dberr == dberr) return true;
    }
    return false;
  }
  bool hasInfo(int msgno) const {
    for (const auto& i : infos) {
      if (i.msgno == msgno) return true;
    }
    return false;
  }

  std::vector<ReceivedError> errors;
  std::vector<ReceivedInfo> infos;
};

}  // namespace testsupport
