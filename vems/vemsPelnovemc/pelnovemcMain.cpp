// pelnovemc: the supplier of an instrument workstation.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "PELNOVEMC.h"
#include "merrowMessages.h"
#include "vemsSubscriberOptions.h"

namespace {

const char* const USAGE =
    "\nUsage: pelnovemc [command_line_option]*\n\nCommand line options:\n     -supply    "
    "<user@host:dir>\n     -quzhost   <host>\n     -quzid     <string>\n     -quzdata   <dir>\n  "
    "   -polldir   <dir>\n     -baddir    <dir>\n     -logpath   <dir>\n     -id        "
    "<string>\n     -logdb     {1|0}\n     -verbose   {0|1|2}\n     -version\n";

}  // namespace

int main(int argc, char** argv) {
  // Empty strings mean "not given" and are filled in after the loop, so an option given with an
  // empty value also gets the default.
  std::string supply, quzHost, quzId, quzData, polldir, baddir, logpath = "-", id;
  bool logdb = false;
  int verbose = 0;
  // Options come in pairs of name and value, hence the step of two. When one is repeated, the last
  // value wins.
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    // Tested before the value is looked for, since -version may stand alone.
    if (option == "-version") {
      std::printf("pelnovemc: version: %s\n", "4.3.7");
      return 0;
    }
    // An option at the end has no value: nothing past the arguments is read.
    if (i + 1 >= argc) return error(USAGE, "", 0);
    const std::string value = argv[i + 1];
    if (option == "-supply")
      supply = value;
    else if (option == "-quzhost")
      quzHost = value;
    else if (option == "-quzid")
      quzId = value;
    else if (option == "-quzdata")
      quzData = value;
    else if (option == "-polldir")
      polldir = value;
    else if (option == "-baddir")
      baddir = value;
    else if (option == "-logpath")
      logpath = value;
    else if (option == "-id")
      id = value;
    else if (option == "-logdb")
      logdb = std::atoi(value.c_str()) != 0;
    else if (option == "-verbose")
      verbose = std::atoi(value.c_str());
    else
      return error(USAGE, "", 0);
  }
  // Done after the loop, so it makes no difference whether -supply stands before or after
  // -quzhost.
  if (!supply.empty() && !vemsTakeSubscription(supply, quzHost)) return error(USAGE, "", 0);
  if (quzHost.empty()) {
    // The host name is returned in allocated memory; it is copied into the string and then freed
    // here.
    char* ownHost = RCPW::getHostName();
    quzHost = ownHost;
    std::free(ownHost);
  }
  // The option comes first, then QUZ_DATA, then the current directory. The pickup directory below
  // follows the same order.
  if (quzData.empty()) quzData = vemsEnv("QUZ_DATA").empty() ? "." : vemsEnv("QUZ_DATA");
  if (polldir.empty()) polldir = vemsEnv("QUZ_DATA").empty() ? "." : vemsEnv("QUZ_DATA");
  // Has a variable of its own, BAD_DIR, which is tried before QUZ_DATA.
  if (baddir.empty())
    baddir = !vemsEnv("BAD_DIR").empty()    ? vemsEnv("BAD_DIR")
             : !vemsEnv("QUZ_DATA").empty() ? vemsEnv("QUZ_DATA")
                                            : ".";
  if (id.empty()) id = vemsEnv("VEMS_ID").empty() ? "KVT" : vemsEnv("VEMS_ID");
  // Checked after the defaults, so an id from VEMS_ID has to keep to the limit too: KVTKVT passes,
  // a seventh character ends the start.
  if (id.size() > 6) return error("The id string should not exceed 6 characters in lenght", "", 0);
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
  // have. An id of kwc becomes KWC.
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string taskName = vemsTaskName("PELNOVEMC", id, 254);
  // Turns an empty string into a null pointer, so that the constructor sees quzid as not given.
  // The pointer is into the string passed in, which must outlive its use.
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  // The task name is passed twice, as the name of the task and as the name of its log.
  std::unique_ptr<PELNOVEMC> supplier(new PELNOVEMC(
      taskName.c_str(), id.c_str(), quzHost.c_str(), text(quzId), quzData.c_str(), polldir.c_str(),
      baddir.c_str(), logdb, verbose, logpath.c_str(), taskName.c_str()));
  // The constructor can't return an error, so status() has to be asked before anything else is
  // done with the object.
  if (supplier->status() != 0) return error("pelnovemc: error initializing PELNOVEMC", "", 0);
  // The connection to the server has to stand before the main loop starts to deliver.
  if (supplier->supplyToQuz(supplier->supplierPasswd().c_str()) != 0)
    return error("pelnovemc: error connecting to QUZ", "", 0);
  supplier->reportInfo(nullptr);
  supplier->mainLoop();
  // Destroys the supplier before main returns, so its clean-up is finished by the time the exit
  // code is given.
  supplier.reset();
  return 0;
}
