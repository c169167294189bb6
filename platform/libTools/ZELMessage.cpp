/*
 * Converts log messages between objects and the system log's line form. fromLine() reads the time
 * and priority with one sscanf pattern, then takes host, component and label word by word and
 * leaves the rest as the message. If any step fails, the whole line becomes the text of an Unknown
 * message, so the caller gets an object either way and has to delete it. asString() writes the
 * same layout, and both directions share one table of priority names.
 */
#include "ZELMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Indexed by the value of PriorityStates, so the order must follow the enum.
const char* const PRIORITY_NAMES[] = {"Emergency", "Alert", "Critical", "Error",     "Warning",
                                      "Notice",    "Info",  "Debug",    "Heartbeat", "Unknown"};

// The next blank-separated word of text from pos; empty at the end.
std::string nextWord(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // On return pos stands on the blank after the word or at the end of text, so calls can be
  // chained.
  const size_t start = pos;
  while (pos < text.size() && text[pos] != ' ') ++pos;
  return text.substr(start, pos - start);
}

}  // namespace

ZELMessage::ZELMessage(PriorityStates priority, TimeStamp* timeStamp, const ZelCString& workstation,
                       const ZelCString& component, const ZelCString& label,
                       const ZelCString& message)
    : priority(priority),
      timeStamp(timeStamp != nullptr ? timeStamp : new TimeStamp()),
      workstation(workstation),
      component(component),
      label(label),
      message(message) {}

// The message owns its time stamp, whether it was passed in or made by the constructor.
ZELMessage::~ZELMessage() { delete timeStamp; }

const char* ZELMessage::priorityToString(PriorityStates priority) {
  const int index = priorityToInt(priority);
  return PRIORITY_NAMES[index];
}

// A value outside 0 to 9 becomes 9, Unknown, which keeps the table lookup in priorityToString()
// within bounds.
int ZELMessage::priorityToInt(PriorityStates priority) {
  const int value = static_cast<int>(priority);
  return value >= 0 && value <= 9 ? value : 9;
}

// The comparison is case-sensitive, and priority is left unchanged when no name matches.
bool ZELMessage::stringToPriority(const char* name, PriorityStates& priority) {
  for (int i = 0; i <= 9; ++i) {
    if (std::strcmp(name, PRIORITY_NAMES[i]) == 0) {
      priority = static_cast<PriorityStates>(i);
      return true;
    }
  }
  return false;
}

ZelCString ZELMessage::asString() const {
  struct tm fields;
  double seconds = 0;
  // This placeholder is printed when there is no time stamp or it cannot be split into fields.
  char when[64] = "00/00/0000 00:00:00";
  if (timeStamp != nullptr && timeStamp->getTmTime(fields, seconds) == 0)
    std::snprintf(when, sizeof when, "%02d/%02d/%04d %02d:%02d:%02d", fields.tm_mday,
                  fields.tm_mon + 1, fields.tm_year + 1900, fields.tm_hour, fields.tm_min,
                  static_cast<int>(seconds));
  std::string line = std::string(when) + " [" + priorityToString(priority) + "] " +
                     workstation.str() + " " + component.str() + " " + label.str() + " " +
                     message.str();
  return ZelCString(line);
}

ZELMessage* ZELMessage::fromLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  size_t pos = line.find_first_not_of(' ');
  if (pos == std::string::npos) pos = line.size();
  if (pos < line.size() && line[pos] == '<') {
    const size_t close = line.find('>', pos);
    // At least one digit and nothing but digits must stand between the brackets: "<13>" is
    // skipped, while "<>" and "<a>" stay part of the line.
    if (close != std::string::npos && close > pos + 1 &&
        line.find_first_not_of("0123456789", pos + 1) == close)
      pos = close + 1;
  }
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  char name[16] = "";
  PriorityStates priority = Unknown;
  // Seven counts the six numbers and the name; %n stores the length read but is not counted. The
  // width 15 leaves room in name for the terminating null.
  if (std::sscanf(line.c_str() + pos, "%2d/%2d/%4d %2d:%2d:%2d [%15[A-Za-z]]%n", &day, &month,
                  &year, &hour, &minute, &second, name, &used) == 7 &&
      stringToPriority(name, priority)) {
    size_t rest = pos + static_cast<size_t>(used);
    const std::string host = nextWord(line, rest);
    const std::string component = nextWord(line, rest);
    const std::string label = nextWord(line, rest);
    // Drops only the single separating blank, so further leading blanks stay in the message.
    if (rest < line.size() && line[rest] == ' ') ++rest;
    char iso[64];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    TimeStamp* when = new TimeStamp(iso);
    // A date that TimeStamp rejects, or a line with fewer than three words after the priority,
    // falls through to the Unknown message. On success the new message takes over when; otherwise
    // it is deleted here.
    if (when->status() == 0 && !label.empty()) {
      return new ZELMessage(priority, when, host.c_str(), component.c_str(), label.c_str(),
                            line.substr(std::min(rest, line.size())).c_str());
    }
    delete when;
  }
  // The text is the untouched line, including any "<N>" skipped above, and the null time stamp
  // means the current time.
  return new ZELMessage(Unknown, nullptr, "", "", "", line.c_str());
}
