// Lumbrel: the ingestion subscriber of the on-line archive, or, with -file, the
// ingestion of one file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Lumbrel.h"
#include "merrowMessages.h"
#include "vemsSubscriberOptions.h"

namespace {

const char* const ONE_SHOT_USAGE =
    "\nUsage: Lumbrel -file <filename> [command_line_option]*\n\nCommand line options:\n     "
    "-logname   <string>\n     -ovrmdict  <string>\n     -dbalias   <string>\n     -verbose   "
    "{0|1|2}\n     -ingestComprHdr {1|0}\n     -version\n";

const char* const SUBSCRIBER_USAGE =
    "\nUsage: Lumbrel [command_line_option]*\n\nCommand line options:\n     -subscribe "
    "<user@host:/dir>\n     -quzhost   <host>\n     -quzid     <string>\n     -quzdata   <dir>\n "
    "    -polldir   <dir>\n     -baddir    <dir>\n     -logpath   <dir>\n     -id        "
    "<string>\n     -backlog   {1|0}\n     -backsince <YYYY-MM-DD>\n     -backto    "
    "<YYYY-MM-DD>\n     -ovrmdict  <string>\n     -dbalias   <string>\n     -logdb     {1|0}\n   "
    "  -verbose   {0|1|2}\n     -ingestComprHdr {1|0}\n     -version\n";

// Adds the options of this program to the shared subscriber ones. The initial values hold for
// whatever the command line leaves out.
struct Options : VemsSubscriberOptions {
  std::string file, logname = "-", ovrmdict = "all", dbalias = "DPREP";
  bool haveFile = false;
  int ingestComprHdr = 1;
};

int usage(bool oneShot) { return error(oneShot ? ONE_SHOT_USAGE : SUBSCRIBER_USAGE, "", 0); }

// 0, 1 for -version, or the usage error's value.
int readOptions(int argc, char** argv, Options& o, int& result) {
  // Arguments are taken in pairs of option and value. -version stands alone and ends the reading
  // as soon as it is reached, so an error earlier on the line is reported instead of the version.
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-version") {
      std::printf("Lumbrel: version %s\n", "4.3.7");
      return 1;
    }
    // An option at the end has no value: nothing past the arguments is read.
    if (i + 1 >= argc) {
      // Which usage text appears depends on what has been read so far: the one-shot text only if
      // -file came before the faulty option.
      result = usage(o.haveFile);
      return -1;
    }
    const std::string value = argv[i + 1];
    // The shared options are tried first, so a name accepted there never reaches the branches
    // below.
    if (vemsTakeSubscriberOption(option, value, o)) continue;
    if (option == "-file") {
      o.file = value;
      o.haveFile = true;
    } else if (option == "-logname") {
      o.logname = value;
    } else if (option == "-ovrmdict") {
      o.ovrmdict = value;
    } else if (option == "-dbalias") {
      o.dbalias = value;
    } else if (option == "-ingestComprHdr") {
      // atoi gives 0 for text that is not a number.
      o.ingestComprHdr = std::atoi(value.c_str());
    } else {
      error("Unknown option:", option.c_str(), 0);
      result = usage(o.haveFile);
      return -1;
    }
  }
  return 0;
}

// The one-shot log location from the -logname value.
void splitLogname(const std::string& l, std::string& path, std::string& name) {
  // Cuts at the last slash: "logs/day/run.log" gives path "logs/day" and name "run.log". A bare
  // "run.log" goes to the current directory, and "-" gives path "-" with an empty name.
  const size_t slash = l.rfind('/');
  if (l == "-") {
    path = "-";
    name = "";
  } else if (slash == std::string::npos) {
    path = ".";
    name = l;
  } else if (slash == 0) {
    path = "-";
    name = "";
  } else {
    path = l.substr(0, slash);
    name = l.substr(slash + 1);
  }
}

}  // namespace

// Runs either as a subscriber that stays in mainLoop or, with -file, as a single ingestion that
// ends by itself. Both build the same object; they differ in the log location, the daemon flag and
// the serverless setting.
int main(int argc, char** argv) {
  Options o;
  int result = 0;
  const int read = readOptions(argc, argv, o, result);
  if (read == 1) return 0;
  if (read != 0) return result;
  // Comes before the task name and log path are derived, since both are taken from o.
  if (!vemsSettleSubscriberOptions(o)) return usage(false);
  const std::string taskName = vemsTaskName("Lumbrel", o.id, 254);

  std::string logpath = o.logpath, logname = taskName;
  int daemon = 1;
  if (o.haveFile) {
    daemon = 0;
    splitLogname(o.logname, logpath, logname);
    // A static setting, made before the object is constructed.
    VEMC::setServerless(true);
  }
  // Passes an unset host or id as null instead of an empty string. The pointer refers to the
  // string inside o, so o must not change while it is in use.
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  std::unique_ptr<Lumbrel> lumbrel(
      new Lumbrel(taskName.c_str(), text(o.quzHost), text(o.quzId), o.quzData.c_str(),
                  o.polldir.c_str(), o.verbose, 500, logpath.c_str(), logname.c_str(),
                  o.baddir.c_str(), o.logdb, o.backlog, o.backsince.c_str(), o.backto.c_str(),
                  o.dbalias.c_str(), o.ovrmdict.c_str(), o.ingestComprHdr, daemon));
  // A constructor can't return an error, so the outcome is asked for here, before any ingestion
  // starts.
  if (lumbrel->status() != 0) return error("error initializing Lumbrel", "", 0);
  if (!o.haveFile) {
    lumbrel->reportInfo(nullptr);
    lumbrel->mainLoop();
  } else {
    FileType type = OTHERSFILE;
    // The type chosen from the suffix decides how the file is ingested. If getTypefromSuffix
    // returns nonzero, tryIngest is not called.
    if (getTypefromSuffix(o.file.c_str(), &type) == 0) lumbrel->tryIngest(o.file.c_str(), type, 0);
  }
  lumbrel.reset();
  return 0;
}
