// libTools' log message: priority, time, sender (workstation, component, label) and
// text, in the system log's line form
//   "DD/MM/YYYY HH:MM:SS [PRIORITY] HOST COMPONENT LABEL MESSAGE" (UTC).
#pragma once

#include <memory>

#include "TimeStamp.h"
#include "ZelCString.h"

class ZELMessage {
 public:
  enum PriorityStates {
    Emergency = 0,
    Alert = 1,
    Critical = 2,
    Error = 3,
    Warning = 4,
    Notice = 5,
    Info = 6,
    Debug = 7,
    Heartbeat = 8,
    Unknown = 9
  };

  // Takes over timeStamp (null: now).
  ZELMessage(PriorityStates priority, TimeStamp* timeStamp, const ZelCString& workstation,
             const ZelCString& component, const ZelCString& label, const ZelCString& message);
  ~ZELMessage();
  ZELMessage(const ZELMessage&) = delete;
  ZELMessage& operator=(const ZELMessage&) = delete;

  // A line of the system log; one that does not parse becomes an Unknown message
  // whose text is the whole line, so nothing is dropped unseen. A leading syslog
  // priority "<N>" is skipped.
  static ZELMessage* fromLine(const char* line);

  ZelCString asString() const;
  static const char* priorityToString(PriorityStates priority);
  static int priorityToInt(PriorityStates priority);
  static bool stringToPriority(const char* name, PriorityStates& priority);

  PriorityStates priority;
  TimeStamp* timeStamp;
  ZelCString workstation;
  ZelCString component;
  ZelCString label;
  ZelCString message;
};
