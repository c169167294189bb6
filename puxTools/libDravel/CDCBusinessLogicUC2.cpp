/*
 * Gets the raw FITS frames of a night delivered, starting from the header list file that an
 * earlier header download left. Both routes select descriptors from that list, write the request
 * list file and make sure the night's target directory exists. One route then files rows in the
 * archive database, choosing per frame between KEST and the older archive table. The other fetches
 * the frames from KEST itself and unpacks them with gunzip. Either way a line appended to the
 * status file ends the run. The constructor must have loaded the environment, the archive login
 * and the KEST server list before either route starts.
 */
#include "CDCBusinessLogicUC2.h"

#include <dirent.h>
#include <log4cplus/loggingmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "Base64.h"
#include "CDCCheck.h"
#include "CDCConfFileInputter.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "CZelUtilsExNoDirCreation.h"
#include "DravelLogger.h"
#include "SybUtils.h"
#include "SybaseType.h"
#include "TimeStamp.h"
#include "dbrc_read.h"
#include "kesmo.h"

#ifndef ZEL_DRAVEL_MAIN_DOMAIN
// Site whose KEST copies count as available. A build may define another one, which must be a
// string literal because it is turned into a string and also streamed into log lines.
#define ZEL_DRAVEL_MAIN_DOMAIN "hq"
#endif

namespace {

// Shared head of the three inserts into rt_reqfiles. Whatever follows has to supply eight values
// in exactly this order, so a new column means changing the KEST select, the odfiles_QEV select
// and the 'N' values together.
const char* const REQFILES_COLUMNS =
    "insert into archive..rt_reqfiles (reqnum, dataset_name, fname, status, fsize, diskname, "
    "dirsectoff, tapenum) ";
const float RETRIEVE_TIMEOUT = 300.0f;
// Limit for the KEST status command. The log text in isInKEST spells out 10s by hand, so the two
// have to be changed together.
const int STATUS_TIMEOUT = 10;
const size_t MAX_FILE_ID = 2055;
const size_t MAX_REQUEST_NAME = 255;

void reportError(const t_expression& rtext) {
  std::cerr << rtext << "\n";
  LOG4CPLUS_ERROR(dravelLogger(), rtext);
}

// Turns a value into a quoted SQL string. Statement text here is built by concatenation, so a
// value holding a quote would end the string early without the escaping.
t_expression literal(const t_expression& rvalue) {
  return "'" + SybUtils::escapeForSQL(rvalue) + "'";
}

// With the default domain this gives 'hq.%', which matches a domain such as hq.a but not plain hq,
// since the dot is part of the pattern.
t_expression mainSiteDomainPattern() {
  return literal(t_expression(ZEL_DRAVEL_MAIN_DOMAIN) + ".%");
}

// Joins user and number without a separator, so user arch and number 42 give arch42. The result is
// cut to 255 characters.
t_expression requestName(const t_expression& rarchiveUser, long number) {
  return (rarchiveUser + std::to_string(number)).substr(0, MAX_REQUEST_NAME);
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending. For a.Z and .Z the comparison starts at position 1.
bool endsWith(const t_expression& rtext, const t_expression& rend) {
  return rtext.size() >= rend.size() &&
         rtext.compare(rtext.size() - rend.size(), rend.size(), rend) == 0;
}

// Lets a unique_ptr close the directory on every way out. A unique_ptr skips its deleter for null,
// so a failed opendir causes no closedir call.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Hands a status back to the KEST library instead of deleting it. The status structure guarded
// this way lives on the stack, so the default delete would be wrong.
struct StatusRelease {
  void operator()(kesmoSTATUS* status) const { kesmoFreeStatus(status); }
};

}  // namespace

// Leaves an object that can reach KEST and knows the archive login, or raises. A server list that
// cannot be parsed raises the same exception as a missing variable, so a caller has one type to
// catch for both.
CDCBusinessLogicUC2::CDCBusinessLogicUC2(CDCConfFileInputter* pconfFileInputter,
                                         t_expression server, t_expression user, t_expression pw)
    : CDCBusinessLogic(pconfFileInputter, std::move(server), std::move(user), std::move(pw)) {
  try {
    CDCBusinessLogicUC2::setUp();
  } catch (const CZelUtilsExEnvVarUndefined&) {
    throw CZelUtilsExEnvVarUndefined();
  }
  const CDCConfFileSettings settings = pconfFileInputter->getConfFileSettings();
  if (kesmoParseSrvList(settings.kestHostPortList().c_str()) != 0) {
    LOG4CPLUS_ERROR(dravelLogger(), "Error in kesmoParseSrvList - exit -");
    throw CZelUtilsExEnvVarUndefined();
  }
}

CDCBusinessLogicUC2::~CDCBusinessLogicUC2() = default;

// Loads what both routes need. A missing variable raises, while an unreadable password file ends
// the process with status 1. A variable that is set but empty passes, because the test is for a
// null pointer.
void CDCBusinessLogicUC2::setUp() {
  const auto mandatory = [](const char* name, t_expression& rmember) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
      reportError(t_expression(" - The environment variable ") + name + " shall be set -");
      throw CZelUtilsExEnvVarUndefined();
    }
    rmember = value;
  };
  mandatory("PUX_RAW_DIR", _rawDirStr);
  mandatory("HOSTNAME", _phostNameStr);
  char userBuf[256] = {0};
  char pwBuf[256] = {0};
  char msgBuf[1024] = {0};
  if (dbrc_read("dravel", "username", userBuf, pwBuf, msgBuf) != 0) {
    reportError(t_expression("Error while reading password file:") + msgBuf);
    std::exit(1);
  }
  _userId = userBuf;
  _userPswd = pwBuf;
  std::memset(pwBuf, 0, sizeof pwBuf);
  // The request row carries the password in Base64: the statement echo must show
  // neither form.
  SybUtils::addSecretText(_userPswd);
  // Registering the plain password alone would not cover the request row, whose text contains the
  // encoded form and not the plain one.
  SybUtils::addSecretText(Base64::encode(_userPswd));
  mandatory("ARCHIVE_USER", _archiveUser);
}

// The directory created by setUp and the destination written into the request row both come from
// here, so files are sent to the place that was prepared.
t_expression CDCBusinessLogicUC2::getRawTargetDirectory(const t_expression& rdateStr) const {
  return getTargetDirectory(rdateStr, _rawDirStr);
}

// True means that the run cannot go on. The header list file of the night is the source of the
// frame selection, so the header download has to come first.
t_zel_bool CDCBusinessLogicUC2::assessContext(const t_expression& rdateStr) {
  const t_expression name = getHdrListFileName(rdateStr);
  if (CDCCheck().isAnExistingFile(name)) return false;
  reportError(name + " not found, - exit -");
  return true;
}

// Prints the statement as it is given. A caller whose statement contains the password must pass
// the masked text, as queryRequestHandler does.
void CDCBusinessLogicUC2::reportFailedStatement(const t_expression& rstatementStr) const {
  const t_expression text = "Req :" + rstatementStr + " failed";
  std::cerr << "\n" << text << std::flush;
  LOG4CPLUS_ERROR(dravelLogger(), text);
}

// Here connect answers non-zero for success, the reverse of the KEST and password calls above,
// where zero is success.
t_zel_bool CDCBusinessLogicUC2::connectDatabase() {
  if (connection().connect(server().c_str(), user().c_str(), pw().c_str()) != 0) return true;
  return false;
}

// Common frame of both routes: select, prepare, then hand over. It returns -9 when no list comes
// back from the selection, or the code of setUp, and in those cases deliver does not run. Zero
// means that the hand-over took place, not that each frame was obtained.
t_return_code CDCBusinessLogicUC2::deliverSelected(
    const t_expression& rdateStr, const t_dc_mode& rmode, const t_expression& rselectClauseStr,
    const std::function<void(t_header_descriptor_lst&)>& deliver) {
  // The selection returns a raw pointer that is owned from here on, so the early returns release
  // it too.
  const std::unique_ptr<t_header_descriptor_lst> list(
      CDCCheck().selectFileDescriptors(rmode, getHdrListFileName(rdateStr), rselectClauseStr));
  if (list == nullptr) return -9;
  // May replace the content of the list with the frames of the miss list, which is why deliver has
  // to run after it and on the same object.
  const t_return_code prepared = setUp(rdateStr, rmode, *list);
  if (prepared != 0) return prepared;
  deliver(*list);
  return 0;
}

t_return_code CDCBusinessLogicUC2::downloadRawByDate(const t_expression& rdateStr,
                                                     const t_dc_mode& rmode,
                                                     const t_expression& rselectClauseStr) {
  return deliverSelected(rdateStr, rmode, rselectClauseStr, [&](t_header_descriptor_lst& rhdrLst) {
    downloadRawByDate(rdateStr, rmode, rhdrLst);
  });
}

// The connection is opened here, after the files and directory are ready, so a run stopped by
// setUp opens none from this class.
t_return_code CDCBusinessLogicUC2::downloadRawByDate(const t_expression& rdateStr,
                                                     const t_dc_mode& rmode,
                                                     t_header_descriptor_lst& rhdrLst) {
  if (!connectDatabase()) {
    reportError("Failed to connect to Server:" + server() + " User:" + user());
    return 0;
  }
  queryRequestHandler(rdateStr, rmode, rhdrLst);
  return 0;
}

// Accepts capital Y or N and asks again otherwise. Input is taken one character at a time, so
// answering yes is refused three times, while No counts as N and leaves the o unread.
t_zel_char CDCBusinessLogicUC2::askOperator(const t_expression& rmissLstFileName) const {
  for (;;) {
    std::cout << "\n"
              << "Shall " << rmissLstFileName << " be used [Y/N] ?" << std::flush;
    char answer = 0;
    // End of input counts as N. Without this exit a run with closed standard input would repeat
    // the question forever.
    if (!(std::cin >> answer)) return 'N';
    if (answer == 'Y' || answer == 'N') return answer;
  }
}

// Settles which frames are requested and where they go. The operator is asked just when a miss
// list exists; otherwise the selected descriptors are used. It returns -6 for an empty request
// list and -7 when the directory cannot be created.
t_return_code CDCBusinessLogicUC2::setUp(const t_expression& rdateStr, const t_dc_mode&,
                                         t_header_descriptor_lst& rhdrLst) {
  CDCCheck check;
  const t_expression missLstFileName = getMissListFileName(rdateStr);
  t_zel_char answer = 'N';
  if (check.isAnExistingFile(missLstFileName)) answer = askOperator(missLstFileName);
  const t_expression requestLstFileName = getRequestListFileName(rdateStr);
  if (answer == 'Y') {
    updateRequestFile(missLstFileName, requestLstFileName);
    const std::unique_ptr<t_header_descriptor_lst> reread(
        CDCHeaderDescriptor::factory(requestLstFileName));
    // With Y the miss list wins over the selection. Reading the request list back keeps the
    // descriptors in memory equal to the names just written.
    rhdrLst = *reread;
  } else {
    updateRequestFile(rhdrLst, requestLstFileName);
  }
  // Tested before the directory is made, so a night without frames leaves no new directory behind.
  if (check.isAnEmptyFile(requestLstFileName)) {
    reportError("File " + requestLstFileName + " is empty, - not raw FITS files to download -");
    return -6;
  }
  const t_expression target = getRawTargetDirectory(rdateStr);
  // A directory left from an earlier run is reused, which lets a night be requested again.
  if (!check.isAnExistingDirectory(target)) {
    try {
      createTargetDirectory(target);
    } catch (const CZelUtilsExNoDirCreation&) {
      std::cerr << " - File download interrupted - \n";
      LOG4CPLUS_ERROR(dravelLogger(), "File download interrupted ");
      return -7;
    }
  }
  return 0;
}

// Writes one FITS name per line and replaces an earlier list, since the file is truncated on
// opening. The stream closes on return, before setUp tests or rereads the file.
void CDCBusinessLogicUC2::updateRequestFile(t_header_descriptor_lst& rhdrLst,
                                            const t_expression& rrequestLstFileName) const {
  std::ofstream out(rrequestLstFileName, std::ios::trunc);
  if (!out) {
    reportError("File " + rrequestLstFileName + " cannot be open");
    return;
  }
  for (CDCHeaderDescriptor& descr : rhdrLst) {
    t_expression name = descr.fileName(), frameId, fitsName;
    hdrToFitsExtension(name, frameId, fitsName);
    out << fitsName << "\n";
  }
}

// Same output as the overload above, with the lines of the miss list as its source. The request
// list is truncated first, so it is left empty when the miss list cannot be opened.
void CDCBusinessLogicUC2::updateRequestFile(const t_expression& rmissLstFileName,
                                            const t_expression& rrequestLstFileName) const {
  std::ofstream out(rrequestLstFileName, std::ios::trunc);
  if (!out) {
    reportError("File " + rrequestLstFileName + " cannot be open");
    return;
  }
  std::ifstream in(rmissLstFileName);
  if (!in) {
    reportError("File " + rmissLstFileName + " cannot be open");
    return;
  }
  t_expression line;
  while (std::getline(in, line)) {
    t_expression frameId, fitsName;
    hdrToFitsExtension(line, frameId, fitsName);
    out << fitsName << "\n";
  }
}

// Asks the stored procedure for the next key and takes column 1 of the first row found. It returns
// false, with rnumber untouched, when the call fails or no row comes.
t_zel_bool CDCBusinessLogicUC2::fetchRequestNumber(t_zel_long& rnumber) {
  const t_expression statement = "exec archive..sp_get_key 'REQNUM', 0";
  LOG4CPLUS_DEBUG(dravelLogger(), "Request (stored procedure):" << statement);
  SybaseResultSet result = connection().execute(statement);
  if (!result.commandSucceeded()) {
    reportFailedStatement(statement);
    return false;
  }
  // A request filed under number 0 would merge with every other such request.
  while (result.hasResultSet()) {
    // Result sets without a row or column are passed over, and the search goes on with the next
    // one.
    if (result.getColumnCount() >= 1 && result.next()) {
      // The key is accepted as text, floating point or integer. Text 123 is parsed in base 10 to
      // 123, and a double loses its fraction, so 41.0 becomes 41.
      const int type = result.getColumnType(1);
      if (type == SybaseType::String || type == SybaseType::Text) {
        rnumber =
            static_cast<t_zel_long>(std::strtol(result.getStringValue(1).c_str(), nullptr, 10));
      } else if (type == SybaseType::Double) {
        rnumber = static_cast<t_zel_long>(result.getDoubleValue(1));
      } else {
        rnumber = static_cast<t_zel_long>(result.getLongValue(1));
      }
      return true;
    }
  }
  reportError("No key returned by " + statement);
  return false;
}

// Stops before writing anything when no request number is obtained. After that a failed statement
// is reported and the loop goes on, so one bad frame does not hold back the rest.
void CDCBusinessLogicUC2::queryRequestHandler(const t_expression& rdateStr, const t_dc_mode&,
                                              t_header_descriptor_lst& rhdrLst) {
  t_zel_long number = 0;
  if (!fetchRequestNumber(number)) return;
  t_expression reqnum = requestName(_archiveUser, number);
  LOG4CPLUS_INFO(dravelLogger(), "Reqnum=" << reqnum);
  CDCBLFetchValueDescriptor record;
  for (CDCHeaderDescriptor& descr : rhdrLst) {
    t_zel_bool isInKESTRes = false;
    const t_expression statement = createRequestFile(record, descr, reqnum, isInKESTRes);
    SybaseResultSet result = connection().execute(statement);
    if (!result.commandSucceeded()) reportFailedStatement(statement);
    // The select for a frame outside KEST can match nothing and still succeed, so this step checks
    // whether the frame needs a row with status N.
    if (!isInKESTRes) manageNotAvailableFile(descr.fileName(), reqnum);
  }
  // Sent after the file rows, so the request does not appear in rt_requests ahead of the files
  // that belong to it.
  const t_expression request = createRequest(rdateStr, _archiveUser, reqnum);
  // The masked copy is for messages; the statement executed below needs the real value.
  const t_expression shown = maskedRequest(request);
  LOG4CPLUS_DEBUG(dravelLogger(), "Request (request):" << shown);
  SybaseResultSet result = connection().execute(request);
  if (!result.commandSucceeded()) reportFailedStatement(shown);
  reportStatus(reqnum.c_str(), rdateStr);
}

// Asks KEST about the frame and builds the matching insert, reporting the choice through
// risInKESTRes. KEST is searched by the name without extension, odfiles_QEV by the name with
// .fits. Both forms are insert-selects, so they add as many rows as the select finds, possibly
// none.
t_expression CDCBusinessLogicUC2::createRequestFile(CDCBLFetchValueDescriptor&,
                                                    CDCHeaderDescriptor& rhdrDescr,
                                                    t_expression& rreqnumStr,
                                                    t_zel_bool& risInKESTRes) {
  t_expression name = rhdrDescr.fileName(), frameId, fitsName;
  hdrToFitsExtension(name, frameId, fitsName);
  risInKESTRes = false;
  risInKESTRes = isInKEST(frameId);
  t_expression statement = REQFILES_COLUMNS;
  if (risInKESTRes) {
    statement += "select " + literal(rreqnumStr) +
                 ", f.file_id, f.file_name, 'F', f.file_size, 'KEST', -1, null"
                 " from kest..kest_files f, kest..kest_disks d, kest..kest_hosts h"
                 " where f.disk_id = d.disk_id and d.last_host_id = h.host_id"
                 " and f.file_id = " +
                 literal(frameId) + " and h.domain like " + mainSiteDomainPattern() +
                 " and f.file_status like '0%'";
  } else {
    statement += "select " + literal(rreqnumStr) + ", " + literal(frameId) +
                 ", fname, 'F', fsize, diskname, dirsectoff, null from archive..odfiles_QEV"
                 " where fileid = " +
                 literal(fitsName);
  }
  LOG4CPLUS_DEBUG(dravelLogger(), "query=" << statement);
  return statement;
}

// Also changes rfileName to its .fits form, the key used in odfiles_QEV, and the caller goes on
// with that changed name.
t_expression CDCBusinessLogicUC2::createRequestFetchExistingFile(t_expression& rfileName,
                                                                 t_expression&) const {
  t_expression frameId, fitsName;
  hdrToFitsExtension(rfileName, frameId, fitsName);
  rfileName = fitsName;
  return "select count(*) from archive..odfiles_QEV where fileid = " + literal(fitsName);
}

// Files the frame with status N, size 0 and its name without extension in both name columns. A
// name already ending in .fits gives the same result as the .hdr one, so it can follow the count
// request.
t_expression CDCBusinessLogicUC2::createRequestForNotExistingFile(t_expression& rfileNameStr,
                                                                  t_expression& rreqnumStr) const {
  t_expression frameId, fitsName;
  hdrToFitsExtension(rfileNameStr, frameId, fitsName);
  rfileNameStr = fitsName;
  return t_expression(REQFILES_COLUMNS) + "values (" + literal(rreqnumStr) + ", " +
         literal(frameId) + ", " + literal(frameId) + ", 'N', 0, '', 0, null)";
}

// The insert names no columns, so the values depend on the column order of rt_requests. The
// destination has the form host:directory, and the login that goes with it follows as user and
// Base64 password.
t_expression CDCBusinessLogicUC2::createRequest(const t_expression& rdateStr,
                                                const t_expression& ruserIdStr,
                                                const t_expression& rreqnumStr) const {
  const t_expression destination = _phostNameStr + ":" + getRawTargetDirectory(rdateStr);
  return "insert into archive..rt_requests values (" + literal(rreqnumStr) + ", " +
         literal(ruserIdStr) + ", 'QEV', getdate(), 'P', 'AUT', 'H', 0x000011040200, " +
         literal(destination) + ", " + literal(_userId) + ", " +
         literal(Base64::encode(_userPswd)) + ", null, null)";
}

t_expression CDCBusinessLogicUC2::maskedRequest(const t_expression& rrequestStr) const {
  const t_expression encoded = literal(Base64::encode(_userPswd));
  t_expression shown = rrequestStr;
  // Searches from the end because the password is the last quoted value of the row, so an equal
  // value earlier in the text is not masked in its place. The quotes belong to the search text,
  // which makes a whole value match and not part of a longer one.
  const t_expression::size_type at = shown.rfind(encoded);
  if (at != t_expression::npos) shown.replace(at, encoded.size(), "'********'");
  return shown;
}

// Appends, so lines of earlier runs stay. The time is cut to its first 19 characters and the
// request name comes last.
void CDCBusinessLogicUC2::reportStatus(const t_zel_char* preqNumAr,
                                       const t_expression& rdateStr) const {
  const t_expression path = monDir() + "/" + "PUX_STATUS";
  std::ofstream out(path, std::ios::app);
  if (!out) {
    reportError("File " + path + " cannot be open");
    return;
  }
  const TimeStamp now;
  out << "fits_Requested " << rdateStr << " " << t_expression(now.getTimeStamp()).substr(0, 19)
      << " " << preqNumAr << "\n";
}

t_return_code CDCBusinessLogicUC2::byPassRequestHandler(const t_expression& rdateStr,
                                                        const t_dc_mode& rmode,
                                                        const t_expression& rselectClauseStr) {
  return deliverSelected(rdateStr, rmode, rselectClauseStr, [&](t_header_descriptor_lst& rhdrLst) {
    byPassRequestHandler(rdateStr, rmode, rhdrLst);
  });
}

void CDCBusinessLogicUC2::byPassRequestHandler(const t_expression& rdateStr, const t_dc_mode&,
                                               t_header_descriptor_lst& rhdrLst) {
  // No key is fetched from the database on this route, so the process id stands in for the number:
  // user arch in process 812 gives arch812.
  const t_expression reqnum = requestName(_archiveUser, static_cast<long>(getpid()));
  LOG4CPLUS_INFO(dravelLogger(), "Reqnum=" << reqnum);
  for (CDCHeaderDescriptor& descr : rhdrLst) {
    t_expression name = descr.fileName(), frameId, fitsName;
    hdrToFitsExtension(name, frameId, fitsName);
    // The outcome is not used here: after a failed retrieval the loop still looks for files to
    // unpack and then takes the next frame.
    retrieveFromKEST(frameId, _rawDirStr);
    decompress(frameId);
  }
  reportStatus(reqnum.c_str(), rdateStr);
}

// Unpacks the .Z files in the raw directory whose names begin with the frame id, in one gunzip
// run. It starts the program directly and not through a shell, so spaces or special characters in
// a name need no quoting.
void CDCBusinessLogicUC2::decompress(const t_expression& rframeIdStr) const {
  std::vector<t_expression> args{"gunzip"};
  {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(_rawDirStr.c_str()));
    if (dir == nullptr) return;
    const t_expression prefix = _rawDirStr + (endsWith(_rawDirStr, "/") ? "" : "/");
    while (const dirent* entry = readdir(dir.get())) {
      const t_expression name = entry->d_name;
      if (name.compare(0, rframeIdStr.size(), rframeIdStr) == 0 && endsWith(name, ".Z"))
        args.push_back(prefix + name);
    }
  }
  // Just the program name is left when nothing matched. Started without files, gunzip would read
  // standard input instead.
  if (args.size() == 1) return;
  if (dravelLogger().isEnabledFor(log4cplus::INFO_LOG_LEVEL)) {
    t_expression line;
    for (const t_expression& a : args) line += (line.empty() ? "" : " ") + a;
    LOG4CPLUS_INFO(dravelLogger(), "cmdLine:" << line);
  }
  std::vector<char*> argv;
  // These pointers refer into the strings of args, so args must not be changed or destroyed before
  // execvp has used them.
  for (t_expression& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[0], argv.data());
    // Reached when gunzip cannot be executed. Using _exit keeps the child from running the exit
    // handlers and flushing the output buffers it inherited from the parent.
    _exit(127);
  }
  if (child < 0) {
    reportError("gunzip could not be started");
    return;
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated. Waiting also keeps the child from staying
  // behind as a zombie.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Returns 0, or -1 when the library reports anything but success. Despite the word EXIT in the log
// text, the process goes on.
t_return_code CDCBusinessLogicUC2::retrieveFromKEST(const t_expression& dsname,
                                                    const t_expression& md_fname) const {
  LOG4CPLUS_INFO(dravelLogger(), "RetrieveFromKEST");
  LOG4CPLUS_DEBUG(dravelLogger(),
                  "dsname=" << dsname << ",md_fname=" << md_fname << ":" << kesmoVersion() << ":");
  kesmoSTATUS status;
  char finalName[256] = {0};
  const int rc = kesmoRetrieve2File("", 0, RETRIEVE_TIMEOUT, dsname.c_str(), -1, nullptr, "",
                                    md_fname.c_str(), finalName, sizeof finalName, &status);
  t_return_code result = 0;
  if (rc != kesmoSTAT_SUCCESS) {
    LOG4CPLUS_ERROR(dravelLogger(), "KEST Error:" << status.message);
    LOG4CPLUS_ERROR(dravelLogger(), "End RetrieveFromKEST, EXIT(-1)");
    result = -1;
  }
  // Has to follow the use of status.message above, and runs for success and failure alike.
  kesmoFreeStatus(&status);
  LOG4CPLUS_DEBUG(dravelLogger(), "retrieveFromKEST, status=" << result);
  return result;
}

void CDCBusinessLogicUC2::hdrToFitsExtension(t_expression& rFileName,
                                             t_expression& rfitsFileNameWithoutFileExtension,
                                             t_expression& rfitsFileName) const {
  t_expression::size_type at = rFileName.find(".fits");
  if (at == t_expression::npos) at = rFileName.find(".hdr");
  rfitsFileNameWithoutFileExtension = rFileName.substr(0, at);
  rfitsFileName = rfitsFileNameWithoutFileExtension + ".fits";
  LOG4CPLUS_DEBUG(dravelLogger(), "hdrToFitsExtension, rfitsFileNameWithoutFileExtension="
                                      << rfitsFileNameWithoutFileExtension);
}

// Needs two agreements: KEST must report a file status, and the database must place the file on a
// host of the main site. No answer from KEST counts as absent, while a failed database query
// leaves KEST's own answer standing as true.
t_zel_bool CDCBusinessLogicUC2::isInKEST(t_expression& fileName) {
  kesmoParList list;
  kesmoResetParArray(&list);
  t_expression fileId = fileName.substr(0, MAX_FILE_ID);
  // Guarantees that removing .hdr leaves at least one character.
  if (fileId.size() > 4) {
    if (endsWith(fileId, ".hdr")) {
      fileId.resize(fileId.size() - 4);
    } else if (endsWith(fileId, ".fits")) {
      fileId.resize(fileId.size() - 5);
    }
  }
  kesmoAddParAndVal(&list, "file_id", fileId.c_str());
  LOG4CPLUS_DEBUG(dravelLogger(), "timeOut=" << STATUS_TIMEOUT);
  kesmoSTATUS status;
  kesmoGenSendCmd("", 0, static_cast<float>(STATUS_TIMEOUT), kesmoCMD_STATUS, &list, &status);
  // Covers the early returns below, which still read fields of the status for their log lines.
  std::unique_ptr<kesmoSTATUS, StatusRelease> release(&status);
  if (status.replyData[0] == nullptr) {
    LOG4CPLUS_ERROR(dravelLogger(), "Communication issue, timeout 10s expired");
    LOG4CPLUS_DEBUG(dravelLogger(), "date=" << status.date);
    LOG4CPLUS_DEBUG(dravelLogger(), "errorCode=" << status.errorCode);
    LOG4CPLUS_DEBUG(dravelLogger(), "hostId=" << status.hostId);
    LOG4CPLUS_DEBUG(dravelLogger(), "message=" << status.message);
    LOG4CPLUS_DEBUG(dravelLogger(), "status=" << status.status);
    LOG4CPLUS_DEBUG(dravelLogger(), "state=" << status.state);
    LOG4CPLUS_DEBUG(dravelLogger(), "subState=" << status.subState);
    LOG4CPLUS_DEBUG(dravelLogger(), "version=" << status.version);
    return false;
  }
  // A reply without this word means that no file is described. The message then just decides
  // whether the log calls it an unavailable file or an unexpected error; both return false.
  if (std::strstr(status.replyData[0], "FileStatus") == nullptr) {
    if (std::strstr(status.message, kesmoLOG_UNAVAIL_FILE) != nullptr) {
      LOG4CPLUS_INFO(dravelLogger(), "KESMO_ER_UNAVAIL_FILE for " << fileId);
    } else {
      LOG4CPLUS_ERROR(dravelLogger(), "Something else than KESMO_ER_UNAVAIL_FILE");
    }
    LOG4CPLUS_INFO(dravelLogger(), "File NOT in KESMO" << status.message);
    return false;
  }
  // The reply is no longer needed, so it is released before the database query. The fields of
  // status must not be read after this point.
  release.reset();
  const t_expression statement =
      "select h.domain from kest..kest_hosts h, kest..kest_disks d, kest..kest_files f"
      " where d.last_host_id = h.host_id and f.disk_id = d.disk_id and f.file_id = " +
      literal(fileId) + " and f.file_status like '0%' and h.domain like " + mainSiteDomainPattern();
  LOG4CPLUS_DEBUG(dravelLogger(), "req:" << statement);
  SybaseResultSet result = connection().execute(statement);
  if (!result.commandSucceeded()) {
    reportFailedStatement(statement);
    return true;
  }
  if (!result.hasResultSet()) return true;
  const t_zel_bool found = result.next();
  if (found) {
    LOG4CPLUS_INFO(dravelLogger(), fileName << " is in KEST." << ZEL_DRAVEL_MAIN_DOMAIN);
    return true;
  }
  LOG4CPLUS_INFO(dravelLogger(), fileName << " is not in KEST." << ZEL_DRAVEL_MAIN_DOMAIN);
  return false;
}

// Adds an N row when odfiles_QEV does not hold the frame either. The name is taken by value
// because the request builders rewrite it, and the caller's descriptor should keep its own.
void CDCBusinessLogicUC2::manageNotAvailableFile(t_expression fileName, t_expression& rreqnumStr) {
  const t_expression count = createRequestFetchExistingFile(fileName, rreqnumStr);
  SybaseResultSet result = connection().execute(count);
  if (!result.commandSucceeded()) {
    reportFailedStatement(count);
    // Without a count it is unknown whether the frame exists, so it is not marked as unavailable.
    return;
  }
  const CDCBLFetchValueDescriptor record = fetchTuple(result, t_expression(), false);
  // A count other than zero means that the odfiles_QEV select had a row to copy, and an N row
  // would contradict it.
  if (record._rhnum != 0) return;
  const t_expression insert = createRequestForNotExistingFile(fileName, rreqnumStr);
  LOG4CPLUS_INFO(dravelLogger(), "Request (insert N status):" << insert << " for " << fileName);
  SybaseResultSet inserted = connection().execute(insert);
  if (!inserted.commandSucceeded()) reportFailedStatement(insert);
}
