/*
 * Turns command-line words and environment variables into the settings a subscriber starts with.
 * The caller hands over option and value pairs one at a time and then settles the set once, so
 * that given values win and the environment fills only what is still empty. Settling also
 * publishes the subscription through QUZ_CONFIG, which changes the environment of the whole
 * process.
 */
#include "vemsSubscriberOptions.h"

#include <cstdio>
#include <cstdlib>

#include "RCPW.h"

std::string vemsEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

bool vemsFileType(const std::string& word, FileType& type) {
  static const struct {
    const char* word;
    FileType type;
  } types[] = {{"LOG", OPERATIONSLOG},
               {"PAF", PAFFILE},
               {"FITS", FITSFRAME},
               {"OTH", OTHERSFILE},
               {"ALL", ALLFILES}};
  for (const auto& t : types)
    if (word == t.word) {
      type = t.type;
      return true;
    }
  return false;
}

bool vemsTakeSubscription(const std::string& subscription, std::string& host) {
  // Each scan width is one below its buffer, for the zero. user and dir are read only to prove
  // that they are there.
  char user[256], remote[256], dir[1024];
  if (std::sscanf(subscription.c_str(), "%255[^@]@%255[^:]:%1023s", user, remote, dir) != 3)
    return false;
  ::setenv("QUZ_CONFIG", subscription.c_str(), 1);
  host = remote;
  return true;
}

std::string vemsTaskName(const char* program, const std::string& id, std::size_t maxLength) {
  char* host = RCPW::getHostName();
  char name[128];
  // At most 32 + 1 + 32 characters, so both parts fit in name whatever their length.
  std::snprintf(name, sizeof name, "%.32s-%.32s", program, host ? host : "");
  std::free(host);
  std::string taskName = name;
  if (!id.empty()) taskName += "-" + id;
  // The cut falls on the end, so a long id loses characters first.
  if (taskName.size() > maxLength) taskName.resize(maxLength);
  return taskName;
}

bool vemsTakeSubscriberOption(const std::string& option, const std::string& value,
                              VemsSubscriberOptions& o) {
  // Text that is no number gives 0, which switches -backlog or -logdb off.
  const int number = std::atoi(value.c_str());
  if (option == "-subscribe")
    o.subscribe = value;
  else if (option == "-quzhost")
    o.quzHost = value;
  else if (option == "-quzid")
    o.quzId = value;
  else if (option == "-quzdata")
    o.quzData = value;
  else if (option == "-polldir")
    o.polldir = value;
  else if (option == "-baddir")
    o.baddir = value;
  else if (option == "-logpath")
    o.logpath = value;
  else if (option == "-id")
    o.id = value;
  else if (option == "-backlog")
    o.backlog = number != 0;
  else if (option == "-backsince")
    o.backsince = value;
  else if (option == "-backto")
    o.backto = value;
  else if (option == "-logdb")
    o.logdb = number != 0;
  else if (option == "-verbose")
    o.verbose = number;
  else
    return false;
  return true;
}

bool vemsSettleSubscriberOptions(VemsSubscriberOptions& o) {
  // The host of -subscribe replaces one given by -quzhost, whatever their order on the command
  // line.
  if (!o.subscribe.empty() && !vemsTakeSubscription(o.subscribe, o.quzHost)) return false;
  if (o.quzData.empty()) o.quzData = vemsEnv("QUZ_DATA").empty() ? "." : vemsEnv("QUZ_DATA");
  if (o.polldir.empty()) o.polldir = vemsEnv("QUZ_LOG").empty() ? "." : vemsEnv("QUZ_LOG");
  // The second choice is the variable QUZ_DATA, not a directory given by -quzdata.
  if (o.baddir.empty())
    o.baddir = !vemsEnv("BAD_DIR").empty()    ? vemsEnv("BAD_DIR")
               : !vemsEnv("QUZ_DATA").empty() ? vemsEnv("QUZ_DATA")
                                              : ".";
  return true;
}
