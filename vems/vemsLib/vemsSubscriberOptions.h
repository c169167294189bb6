// What the on-line archive's programs read alike from their command lines and the
// environment: the subscription, the data directories, the file type and the task name.
#pragma once

#include <cstddef>
#include <string>

#include "QuzData.h"

// The variable's value; "" when it is unset or empty.
std::string vemsEnv(const char* name);

// LOG, PAF, FITS, OTH or ALL as a file type; false for any other word.
bool vemsFileType(const std::string& word, FileType& type);

// A subscription (or supply) user@host:dir: false when it is not of that form; else
// QUZ_CONFIG holds it for the client and host is its host.
bool vemsTakeSubscription(const std::string& subscription, std::string& host);

// "<program>-<this host>[-<id>]", cut to maxLength characters.
std::string vemsTaskName(const char* program, const std::string& id, std::size_t maxLength);

// The options every subscriber of the data handling server takes.
struct VemsSubscriberOptions {
  std::string subscribe, quzHost, quzId, quzData, polldir, baddir, logpath = "-", id;
  std::string backsince = "*", backto = "*";
  bool backlog = true, logdb = false;
  int verbose = 0;
};

// True when option is one of those options; its value is then stored.
bool vemsTakeSubscriberOption(const std::string& option, const std::string& value,
                              VemsSubscriberOptions& options);

// After the command line: -subscribe taken, and the directories not given from $QUZ_DATA,
// $QUZ_LOG and $BAD_DIR (else "."). False when -subscribe is malformed.
bool vemsSettleSubscriberOptions(VemsSubscriberOptions& options);
