/*
 * Builds a night's header directory from the database. downloadHeaders first decodes the night's
 * rows into _descLst, lets CDCBrokenTemplate adjust that list, writes the list file, then queries
 * the headers again by dp_id and ext_id and writes them to disk. Result rows run through
 * fetchRows, which hands image columns to imageHandling for inflating, decoding or writing. The
 * methods share _descLst, the connection and two work buffers, so a new query for descriptors
 * replaces the list of the one before; connect must succeed before a statement is sent.
 */
#include "CDCBusinessLogic.h"

#include <dirent.h>
#include <fcntl.h>
#include <log4cplus/loggingmacros.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "CDCBrokenTemplate.h"
#include "CDCCheck.h"
#include "CDCConfFileInputter.h"
#include "CDCMessageListener.h"
#include "CDCRequestsMaker.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "CZelUtilsExNoDirCreation.h"
#include "CZelUtilsExUncompressError.h"
#include "DravelLogger.h"
#include "DravelNightDate.h"
#include "SybUtils.h"
#include "SybaseType.h"
#include "TimeStamp.h"
#include "hedfits.h"

#ifndef ZEL_DRAVEL_TECH_PROG_ID
#define ZEL_DRAVEL_TECH_PROG_ID "060.A-9800(A)"
#endif

namespace {

// The column order matters: imageHandling gets the last integer and the last text read before the
// image as ext_id and dp_id, so hdr_data must come after both.
const char* const HEADER_SELECT = "select ext_id, dp_id, hdr_data from observations..dp_headers";
// Both buffers of a stored header are this many times its compressed length.
const t_zel_ulong BUFFER_FACTOR = 40;
const size_t CARD_LENGTH = 80;
// Work buffers above this size are released after their row instead of kept.
const size_t KEPT_BUFFER_LIMIT = 4 * 1024 * 1024;
const char* const COMMAND_FAILED = "Command failed.";

void reportError(const t_expression& rtext) {
  std::cerr << rtext << "\n";
  LOG4CPLUS_ERROR(dravelLogger(), rtext);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct HeaderDestroyer {
  void operator()(hedfits_header* header) const { hedfits_header_destroy(header); }
};

t_expression withSlash(const t_expression& rdir) {
  if (!rdir.empty() && rdir.back() == '/') return rdir;
  return rdir + "/";
}

// Decimal with leading blanks and a sign; digits up to the first other character.
t_zel_int readDecimal(const char* text) {
  // A missing card counts as 0. A header without both template counters thus has 0 of 0 exposures
  // and does not pass for a broken template.
  if (text == nullptr) return 0;
  return static_cast<t_zel_int>(std::strtol(text, nullptr, 10));
}

t_expression cardText(const hedfits_header* header, const char* key) {
  const char* value = hedfits_header_getstr(header, key);
  return value != nullptr ? t_expression(value) : t_expression();
}

// The header file's name is built from dp_id, which comes from the database: it must
// stay a plain name inside the target directory.
bool isAPlainFileName(const t_expression& rdp_id) {
  if (rdp_id.empty() || rdp_id[0] == '.') return false;
  for (unsigned char c : rdp_id) {
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

// Sorts in descending order: the first argument goes in front when its name is the greater one.
// File names carry dp_id, so within one directory and instrument prefix the newest frame comes
// first, which isABrokenTemplate and CDCBrokenTemplate rely on.
t_zel_bool alphaNumOnFileNameSort(CDCHeaderDescriptor& rdesc1, CDCHeaderDescriptor& rdesc2) {
  // std::string compares its chars as unsigned bytes (char_traits<char>::compare).
  return rdesc2.fileName().compare(rdesc1.fileName()) < 0;
}

CDCBusinessLogic::CDCBusinessLogic(CDCConfFileInputter* pconfFileDescr, t_expression server,
                                   t_expression user, t_expression pw)
    : _user(std::move(user)),
      _pw(std::move(pw)),
      _puxdOffset(0),
      _techProgIdStr(ZEL_DRAVEL_TECH_PROG_ID),
      _pconfFileDescr(pconfFileDescr) {
  try {
    setUp();
  } catch (const CZelUtilsExEnvVarUndefined&) {
    // The listener setUp installed dies with this half-built object.
    delete SybaseConnection::getMessageListener();
    SybaseConnection::setMessageListener(nullptr);
    throw CZelUtilsExEnvVarUndefined();
  }
  const char* envServer = std::getenv("ZEL_DRAVEL_DB_SERVER");
  _server = envServer != nullptr ? t_expression(envServer) : server;
}

CDCBusinessLogic::~CDCBusinessLogic() {
  // Disconnecting comes first, while the message listener is still installed. The listener is then
  // unhooked before its deletion, so SybaseConnection is not left pointing at a dead object.
  _connection.disconnect();
  LOG4CPLUS_DEBUG(dravelLogger(), "Database disconnection");
  SybaseMessageListener* listener = SybaseConnection::getMessageListener();
  if (listener != nullptr) {
    SybaseConnection::setMessageListener(nullptr);
    delete listener;
  }
}

// Reads the environment. PUX_OFFSET and TECH_PROG_ID have defaults and their absence is just
// printed and logged; the three names in the table are mandatory, and the first one missing ends
// the setup with an exception. The listener is installed before all this, hence the cleanup in the
// constructor.
void CDCBusinessLogic::setUp() {
  _puxdOffset = 0;
  SybaseConnection::setMessageListener(new CDCMessageListener());

  const char* offset = std::getenv("PUX_OFFSET");
  if (offset == nullptr) {
    std::cout << "Environment variable PUX_OFFSET not set default value 0 used\n";
    LOG4CPLUS_WARN(dravelLogger(), "Environment variable PUX_OFFSET not set default value 0 used");
  } else {
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix, so 010 is 8 and 0x10 is 16. errno is cleared
    // beforehand because strtol sets it on overflow but does not reset it. Trailing characters, as
    // in 3h, an empty text or an overflow turn the whole value into 0.
    const long value = std::strtol(offset, &end, 0);
    const bool whole = end != offset && *end == '\0' && errno == 0;
    _puxdOffset = whole ? static_cast<t_zel_long>(value) : 0;
  }

  struct Mandatory {
    const char* name;
    t_expression* member;
  } const mandatory[] = {{"PUX_FILE_NAME", &_puxdInstrumentStr},
                         {"PUX_MON_DIR", &_monDirStr},
                         {"PUX_HDR_DIR", &_hdrDirStr}};
  for (const Mandatory& m : mandatory) {
    const char* value = std::getenv(m.name);
    if (value == nullptr) {
      reportError(t_expression(" - The environment variable ") + m.name + " shall be set -");
      throw CZelUtilsExEnvVarUndefined();
    }
    *m.member = value;
  }

  const char* techProgId = std::getenv("TECH_PROG_ID");
  if (techProgId == nullptr) {
    const t_expression text =
        "Environment variable TECH_PROG_ID not set default value " + _techProgIdStr + " used";
    std::cout << text << "\n";
    LOG4CPLUS_WARN(dravelLogger(), text);
  } else {
    _techProgIdStr = techProgId;
  }
}

t_expression CDCBusinessLogic::getTargetDirectory(const t_expression& rdateStr,
                                                  const t_expression& rdirectory) const {
  if (rdirectory.empty()) return t_expression();
  return withSlash(rdirectory) + rdateStr;
}

t_expression CDCBusinessLogic::getHdrTargetDirectory(const t_expression& rdateStr) const {
  return getTargetDirectory(rdateStr, _hdrDirStr);
}

t_expression CDCBusinessLogic::getListFileName(const t_expression& rdateStr,
                                               const t_expression& rnameStr) const {
  return withSlash(_monDirStr) + rnameStr + rdateStr + ".txt";
}

t_expression CDCBusinessLogic::getHdrListFileName(const t_expression& rdateStr) const {
  return getListFileName(rdateStr, "list_hdr_");
}

t_expression CDCBusinessLogic::getMissListFileName(const t_expression& rdateStr) const {
  return getListFileName(rdateStr, "list_miss_");
}

t_expression CDCBusinessLogic::getRequestListFileName(const t_expression& rdateStr) const {
  return getListFileName(rdateStr, "list_request_");
}

// Makes one level, so the parent must exist. An existing directory is a failure too:
// downloadHeaders clears the old one first, and a leftover stops the download instead of mixing
// the files of two runs.
void CDCBusinessLogic::createTargetDirectory(const t_expression& rpathStr) const {
  if (rpathStr.empty()) {
    reportError("mkdir " + rpathStr + " failed, directory name error");
    throw CZelUtilsExNoDirCreation();
  }
  if (mkdir(rpathStr.c_str(), 0755) == 0) return;
  reportError("mkdir " + rpathStr + " failed, already existing directory");
  throw CZelUtilsExNoDirCreation();
}

void CDCBusinessLogic::removeDir(const t_expression& rdirectoryPath,
                                 const t_expression& rdateStr) const {
  const t_expression directory = rdirectoryPath + "/" + rdateStr;
  {
    // The inner block closes the directory stream before rmdir. A directory that cannot be opened,
    // as on a first run, is silently accepted. Names with a leading dot are left alone; whatever
    // remains makes rmdir fail, which is reported and not thrown.
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (dir == nullptr) return;
    const t_expression prefix = withSlash(directory);
    while (const dirent* entry = readdir(dir.get())) {
      if (entry->d_ino == 0 || entry->d_name[0] == '.') continue;
      const t_expression path = prefix + entry->d_name;
      if (unlink(path.c_str()) != 0) reportError("unlink failed with " + path);
    }
  }
  if (rmdir(directory.c_str()) != 0) reportError("rmdir failed with " + directory);
}

void CDCBusinessLogic::reportStatus(const t_zel_bool& rres, const t_expression& rdateStr) const {
  const t_expression path = _monDirStr + "/" + "PUX_STATUS";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
  if (file == nullptr) {
    reportError("File " + path + " cannot be open");
    return;
  }
  const TimeStamp now;
  const t_expression line = t_expression(rres ? "hdr_Exist" : "hdr_Notexist") + " " + rdateStr +
                            " " + t_expression(now.getTimeStamp()).substr(0, 19) + "\n";
  std::fputs(line.c_str(), file.get());
}

// Selects dp_id by text comparison over a span of 24 hours less a millisecond. With offset 0 the
// hour is 12: from noon of the date to 11:59:59.999 of the next day. With offset -12 the hour is 0
// and the range is the calendar day itself, so no second date is needed.
t_expression CDCBusinessLogic::createRequest(const t_expression& rdateStr) const {
  t_expression statement = t_expression(HEADER_SELECT) + " where dp_id >= ";
  const TimeStamp date = dravelNightDate(rdateStr);
  if (date.status() != 0) {
    reportError("The date " + rdateStr + " is not relevant");
    return statement;
  }
  // The remainder of a negative number is negative in C++, hence the second step: offset -15 gives
  // -3, then 21.
  const int hour = ((_puxdOffset + 12) % 24 + 24) % 24;
  char text[16];
  std::snprintf(text, sizeof text, "%02d", hour);
  const t_expression lower = _puxdInstrumentStr + "." + rdateStr + "T" + text;
  t_expression upper;
  if (hour > 0) {
    const TimeStamp next(date.mjd_ + 1.0);
    std::snprintf(text, sizeof text, "%02d", hour - 1);
    upper = _puxdInstrumentStr + "." + next.getDate() + "T" + text + ":59:59.999";
  } else {
    upper = _puxdInstrumentStr + "." + rdateStr + "T23:59:59.999";
  }
  statement += "'" + SybUtils::escapeForSQL(lower) + "' and dp_id <= '" +
               SybUtils::escapeForSQL(upper) + "'";
  if (!_pconfFileDescr->getConfFileSettings().isdownloadExtensionsEnabled()) {
    statement += " and ext_id = 0";
  }
  LOG4CPLUS_DEBUG(dravelLogger(), "Statement " << statement);
  return statement;
}

// uncomprLen goes in as the buffer's capacity and comes back as the inflated length; on failure it
// keeps its value and an exception is thrown. zlib gets a variable of its own type, since uLongf
// need not be what t_zel_ulong names.
void CDCBusinessLogic::uncompress(t_zel_byte* compr, t_zel_ulong& comprLen, t_zel_byte* uncompr,
                                  t_zel_ulong& uncomprLen) const {
  uLongf destLen = uncomprLen;
  const int err = ::uncompress(uncompr, &destLen, compr, comprLen);
  if (err == Z_OK) {
    uncomprLen = static_cast<t_zel_ulong>(destLen);
    return;
  }
  reportError("zlib uncompress failed err=" + std::to_string(err));
  switch (err) {
    case Z_MEM_ERROR:
      reportError("Z_MEM_ERROR");
      break;
    case Z_DATA_ERROR:
      reportError("Z_DATA_ERROR");
      break;
    case Z_BUF_ERROR:
      reportError("Z_BUF_ERROR, the size of the buffer shall be increased");
      break;
    default:
      reportError("not Z_MEM_ERROR, Z_BUF_ERROR or Z_DATA_ERROR");
      break;
  }
  throw CZelUtilsExUncompressError();
}

void CDCBusinessLogic::fetch(t_zel_byte* pcompr, t_zel_ulong& rcomprLen, t_zel_byte* puncomprArr,
                             t_zel_ulong& runcomprArrLen, t_expression& rheaderFileName,
                             t_zel_int& rext_id, t_expression& rdirectoryPathStr) {
  inflate(pcompr, rcomprLen, puncomprArr, runcomprArrLen);
  CDCHeaderDescriptor descriptor;
  descriptor.fileName(rdirectoryPathStr + "/" + rheaderFileName + ".hdr");
  descriptor.dp_id(rheaderFileName);
  descriptor.ext_id(rext_id);
  getTemplateDescriptor(puncomprArr, runcomprArrLen, descriptor);
}

// Ends the text with a zero byte at index runcomprArrLen, so puncomprArr must have one byte more
// than the capacity passed in; imageHandling sizes its buffer for that.
void CDCBusinessLogic::inflate(t_zel_byte* pcompr, t_zel_ulong& rcomprLen, t_zel_byte* puncomprArr,
                               t_zel_ulong& runcomprArrLen) const {
  try {
    uncompress(pcompr, rcomprLen, puncomprArr, runcomprArrLen);
  } catch (const CZelUtilsExUncompressError&) {
    reportError("uncompress failed");
    throw CZelUtilsExUncompressError();
  }
  puncomprArr[runcomprArrLen] = 0;
}

// Parses one header and appends its descriptor. An extension takes its category and template
// values from the primary header with the same dp_id, so the primary's row must have been decoded
// earlier. Without one the error is reported and the extension, if extensions are enabled, is
// still listed with the values of an empty descriptor.
void CDCBusinessLogic::getTemplateDescriptor(t_zel_byte* puncomprArr, t_zel_ulong& runcomprArrLen,
                                             CDCHeaderDescriptor& rfrmTmplDescr) {
  if (runcomprArrLen == 0) {
    reportError("Error, header not fetched");
    return;
  }
  // The last byte is a blank of the END card in a well-formed header.
  puncomprArr[runcomprArrLen - 1] = 0;
  std::unique_ptr<hedfits_header, HeaderDestroyer> header(hedfits_header_read_hdr_string(
      reinterpret_cast<const char*>(puncomprArr), static_cast<int>(runcomprArrLen)));
  if (header == nullptr) {
    reportError("Error, header not fetched");
    return;
  }
  const hedfits_header* h = header.get();
  const t_zel_bool isanExtension = hedfits_header_getstr(h, "XTENSION") != nullptr;
  rfrmTmplDescr.isanExtension(isanExtension);
  t_expression catg = cardText(h, "HIERARCH ZEB DPR CATG");
  t_expression type = cardText(h, "HIERARCH ZEB DPR TYPE");
  t_expression tech = cardText(h, "HIERARCH ZEB DPR TECH");
  t_expression insMode = cardText(h, "HIERARCH ZEB INS MODE");
  t_expression tplStart = cardText(h, "HIERARCH ZEB TPL START");
  t_zel_int nexp = readDecimal(hedfits_header_getstr(h, "HIERARCH ZEB TPL NEXP"));
  t_zel_int expno = readDecimal(hedfits_header_getstr(h, "HIERARCH ZEB TPL EXPNO"));
  t_expression progId = cardText(h, "HIERARCH ZEB OBS PROG ID");
  if (isanExtension) {
    static const CDCHeaderDescriptor NO_PRIMARY;
    const CDCHeaderDescriptor* primary = findPH(rfrmTmplDescr.dp_id());
    if (primary == nullptr) {
      reportError("Primary header for " + rfrmTmplDescr.dp_id() +
                  " recorded after its extension(s)");
      primary = &NO_PRIMARY;
    }
    catg = primary->dpr_catg();
    type = primary->dpr_type();
    tech = primary->dpr_tech();
    insMode = primary->ins_mode();
    tplStart = primary->tpl_start();
    nexp = primary->tpl_nexp();
    expno = primary->tpl_expno();
    progId = primary->obs_prog_id();
  }
  rfrmTmplDescr.set(catg, type, tech, insMode, tplStart, nexp, expno, progId, isanExtension);
  if (_pconfFileDescr->getConfFileSettings().isdownloadExtensionsEnabled() || !isanExtension) {
    appendDescriptor(rfrmTmplDescr);
  }
}

// List nodes do not move when others are added, so the index can hold pointers into _descLst. Once
// the index is built a new primary must enter it here, or extensions decoded later in the same
// result would not find it.
void CDCBusinessLogic::appendDescriptor(const CDCHeaderDescriptor& descriptor) {
  _descLst.push_back(descriptor);
  if (_primaryIndexBuilt && !descriptor.isanExtension())
    _primaryIndex.emplace(descriptor.dp_id(), &_descLst.back());
}

// Switches findPH to the index while at least one scope lives. The depth count allows nested
// scopes: the last one to end drops the index. Its pointers would dangle if _descLst were cleared,
// so the list must not be cleared inside a scope.
CDCBusinessLogic::PrimaryIndexScope::PrimaryIndexScope(CDCBusinessLogic& logic) : logic_(logic) {
  ++logic_._primaryIndexDepth;
}

CDCBusinessLogic::PrimaryIndexScope::~PrimaryIndexScope() {
  if (--logic_._primaryIndexDepth > 0) return;
  logic_._primaryIndex.clear();
  logic_._primaryIndexBuilt = false;
}

t_zel_bool CDCBusinessLogic::getPH(const t_expression& rDPIDStr, CDCHeaderDescriptor& rPHDescr) {
  const CDCHeaderDescriptor* primary = findPH(rDPIDStr);
  if (primary == nullptr) return false;
  rPHDescr = *primary;
  return true;
}

// Returns a pointer into _descLst, or null; it holds until that element is removed or the list is
// cleared. Inside a scope the index answers, so a night with many extensions does not scan the
// whole list for each of them.
const CDCHeaderDescriptor* CDCBusinessLogic::findPH(const t_expression& rDPIDStr) {
  if (_primaryIndexDepth > 0) {
    // Built at the first lookup: a result without extension rows (a mode query) needs none.
    if (!_primaryIndexBuilt) {
      for (const CDCHeaderDescriptor& d : _descLst)
        if (!d.isanExtension()) _primaryIndex.emplace(d.dp_id(), &d);
      _primaryIndexBuilt = true;
    }
    const auto found = _primaryIndex.find(rDPIDStr);
    return found != _primaryIndex.end() ? found->second : nullptr;
  }
  for (const CDCHeaderDescriptor& d : _descLst) {
    if (!d.isanExtension() && d.dp_id() == rDPIDStr) return &d;
  }
  return nullptr;
}

t_expression CDCBusinessLogic::writeHdrListFile(const t_expression& rdateStr,
                                                ZelStringStream& rstrStream) {
  const t_expression name = getHdrListFileName(rdateStr);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "w"));
  if (file == nullptr) {
    reportError("File " + name + " cannot be open");
    return name;
  }
  const t_expression text = rstrStream.str();
  std::fwrite(text.data(), 1, text.size(), file.get());
  return name;
}

// Needs a non-empty list, because front() of an empty one is undefined. The sort is a lasting side
// effect: it puts the newest frame in front, and CDCBrokenTemplate copies the list in that order.
// Exposure 2 of 4 is broken, 4 of 4 is not.
t_zel_bool CDCBusinessLogic::isABrokenTemplate() {
  _descLst.sort(alphaNumOnFileNameSort);
  const CDCHeaderDescriptor& newest = _descLst.front();
  return newest.tpl_expno() < newest.tpl_nexp();
}

t_zel_bool CDCBusinessLogic::connect() {
  if (_connection.connect(_server.c_str(), _user.c_str(), _pw.c_str()) != 0) return true;
  reportError("Failed to connect to Server:" + _server + " User:" + _user);
  return false;
}

void CDCBusinessLogic::reportFailedRequest(const t_expression& rqueryStr) const {
  const t_expression text = "Req :" + rqueryStr + " failed";
  std::cerr << "\n" << text << std::flush;
  LOG4CPLUS_ERROR(dravelLogger(), text);
}

void CDCBusinessLogic::downloadHeaders(const t_expression& rdateStr, t_zel_bool isQuiet) {
  if (!connect()) return;
  // Cleaning waits for the connection, so an unreachable server leaves the earlier download in
  // place. It must come before createTargetDirectory, which fails on an existing directory.
  cleanUpDir(rdateStr);
  const t_expression directory = getHdrTargetDirectory(rdateStr);
  fetchRelevantHeaderDescriptors(rdateStr, directory);
  if (_descLst.empty()) {
    LOG4CPLUS_INFO(dravelLogger(), "No headers retrieved - exit -");
    reportStatus(false, rdateStr);
    return;
  }
  const t_zel_bool broken = isABrokenTemplate();
  if (_pconfFileDescr->getConfFileSettings().isbrokenTemplateShiftEnabled()) {
    LOG4CPLUS_INFO(dravelLogger(), "Check for Broken template for date and date-1");
    CDCBrokenTemplate brokenTemplate(this, broken);
    brokenTemplate.updateHdrList(rdateStr, _descLst);
  }
  ZelStringStream stream;
  // The list is written before the headers are fetched, since it states what the directory is
  // later checked against.
  createHdrListFile(stream);
  const t_expression listFile = writeHdrListFile(rdateStr, stream);
  try {
    createTargetDirectory(directory);
  } catch (const CZelUtilsExNoDirCreation&) {
    std::cerr << " - File download interrupted - \n";
    LOG4CPLUS_ERROR(dravelLogger(), "File download interrupted ");
    reportStatus(false, rdateStr);
    return;
  }
  downloadHeadersFinal(directory);
  const t_zel_bool complete = CDCCheck().isACompleteDownload(listFile, directory);
  if (complete) {
    const t_expression text =
        "Directory " + directory + " contains all the files described in " + listFile;
    if (!isQuiet) std::cout << text << "\n";
    LOG4CPLUS_INFO(dravelLogger(), text);
  } else {
    reportError("Directory " + directory + " does not contain all the files described in " +
                listFile);
  }
  reportStatus(complete, rdateStr);
  _descLst.clear();
}

// Replaces _descLst by the descriptors of one night. No header is written to disk: rwrite is
// false, and the directory merely goes into the descriptors' file names. CDCBrokenTemplate calls
// this for the previous night too.
void CDCBusinessLogic::fetchRelevantHeaderDescriptors(const t_expression& rdateStr,
                                                      const t_expression& rdirectoryPathStr) {
  const t_expression statement = createRequest(rdateStr);
  LOG4CPLUS_DEBUG(dravelLogger(), "Request to be executed=" << statement);
  _descLst.clear();
  SybaseResultSet result = _connection.execute(statement);
  if (!result.commandSucceeded()) reportFailedRequest(statement);
  fetchTuple(result, rdirectoryPathStr, false);
}

// Walks from the oldest frame to the newest and queries obs_mode when the programme changes. For
// science frames of programmes P, P, Q, P that is three queries, not four; a calibration in
// between does not reset lastProgId. Extensions get the mode too but are left out of the stream.
void CDCBusinessLogic::createHdrListFile(ZelStringStream& rstrStream) {
  rstrStream.flush();
  _descLst.sort(alphaNumOnFileNameSort);
  t_expression lastProgId;
  t_expression lastMode;
  bool first = true;
  for (auto it = _descLst.rbegin(); it != _descLst.rend(); ++it) {
    CDCHeaderDescriptor& d = *it;
    const t_expression catg = d.dpr_catg();
    if (catg == "SCIENCE" || catg == "ACQUISITION") {
      // first forces the query for the first such frame, whose programme may be empty and so equal
      // the initial lastProgId.
      if (first || d.obs_prog_id() != lastProgId) {
        fetchMode(d, lastMode);
        lastProgId = d.obs_prog_id();
      }
      first = false;
      d.obs_mode(lastMode);
    } else {
      d.obs_mode(t_expression());
    }
    if (!d.isanExtension()) rstrStream << d << "\n";
  }
}

void CDCBusinessLogic::fetchMode(CDCHeaderDescriptor& rdescr, t_expression& robs_mode) {
  t_expression query;
  CDCRequestsMaker()(rdescr.obs_prog_id(), _techProgIdStr, query);
  SybaseResultSet result = _connection.execute(query);
  if (!result.commandSucceeded()) reportFailedRequest(query);
  robs_mode = fetchTuple(result, t_expression(), false)._obs_mode;
}

// Fetches and writes the listed headers from the back of the list, in batches of up to
// HEADER_BATCH. Five descriptors with a batch of two would go as 2, 2 and 1. Returns true when
// nothing was fetched, so downloadHeadersFromDpId treats true as the failure.
t_zel_bool CDCBusinessLogic::downloadHeadersFinal(const t_expression& rdirectoryPathStr) {
  if (_descLst.empty()) return true;
  t_zel_bool empty = true;
  // Keeps the header file open between rows: a primary and its extensions share one dp_id and so
  // append to the same file.
  const HeaderFileScope headerFile(*this);
  auto it = std::prev(_descLst.end());
  size_t left = _descLst.size();
  std::vector<t_expression> queries;
  queries.reserve(std::min(left, HEADER_BATCH));
  while (left > 0) {
    queries.clear();
    for (; left > 0 && queries.size() < HEADER_BATCH; --left) {
      const CDCHeaderDescriptor& descriptor = *it;
      queries.push_back(t_expression(HEADER_SELECT) +
                        " where dp_id = " + SybUtils::quoteForSQL(descriptor.dp_id()) +
                        " and ext_id = " + std::to_string(descriptor.ext_id()));
      if (left > 1) --it;
    }
    if (fetchHeaderBatch(queries, rdirectoryPathStr)) empty = false;
  }
  return empty;
}

// Sends the queries as one text and matches result sets to them by position. If the first two have
// results and the third has none, k stops at 2 and the next round sends the text from starts[2]
// on. A first statement that fails or has no results counts as done, so next grows by at least one
// per round and the loop ends. Returns true when a statement gave a result set.
t_zel_bool CDCBusinessLogic::fetchHeaderBatch(const std::vector<t_expression>& rqueries,
                                              const t_expression& rdirectoryPathStr) {
  t_zel_bool fetched = false;
  // One text for the batch; what is sent again is the part from a statement on.
  t_expression text;
  std::vector<size_t> starts;
  starts.reserve(rqueries.size());
  for (const t_expression& query : rqueries) {
    starts.push_back(text.size());
    text += query;
    text += '\n';
  }
  size_t next = 0;
  while (next < rqueries.size()) {
    const SybaseResultSet batch = _connection.execute(text.c_str() + starts[next]);
    size_t k = next;
    // The batch's outcome is its first statement's, as for a statement sent alone.
    if (!batch.commandSucceeded()) {
      reportFailedRequest(rqueries[k]);
      reportError(COMMAND_FAILED);
      ++k;
    }
    for (; k < rqueries.size(); ++k) {
      // Each statement's results are the batch's next ones: a view of the same command.
      SybaseResultSet statement(&_connection, SUCCEED);
      if (!statement.hasResultSet()) {
        // A first statement without results is done with, as it would be alone. Later
        // ones did not run (the server ended the batch, or the connection is lost):
        // they go again in a batch of their own, which reports each as it fares.
        if (k == next) ++k;
        break;
      }
      if (!statement.commandSucceeded()) {
        reportFailedRequest(rqueries[k]);
        reportError(COMMAND_FAILED);
        continue;
      }
      RowWalk walk;
      // The night query decoded these rows into the list already; decoding them again
      // would only append descriptors that nothing reads.
      walk.decode = false;
      fetchRows(statement, walk, rdirectoryPathStr, true);
      fetched = true;
    }
    next = k;
  }
  return fetched;
}

// Takes one dp_id instead of a night. The first query decodes the rows into _descLst without
// writing; downloadHeadersFinal then fetches the listed headers and writes them straight into the
// header directory, with no subdirectory for a date and no list file.
void CDCBusinessLogic::downloadHeadersFromDpId(const t_expression& rdpIdStr) {
  if (!connect()) return;
  t_expression query =
      t_expression(HEADER_SELECT) + " where dp_id = " + SybUtils::quoteForSQL(rdpIdStr);
  if (!_pconfFileDescr->getConfFileSettings().isdownloadExtensionsEnabled()) {
    query += " and ext_id = 0";
  }
  LOG4CPLUS_DEBUG(dravelLogger(), "Request to be executed=" << query);
  _descLst.clear();
  SybaseResultSet result = _connection.execute(query);
  if (!result.commandSucceeded()) reportFailedRequest(query);
  fetchTuple(result, _hdrDirStr, false);
  if (downloadHeadersFinal(_hdrDirStr)) {
    const t_expression text = "File " + rdpIdStr + " could not be downloaded";
    std::cerr << text << "\n";
    LOG4CPLUS_INFO(dravelLogger(), text);
    reportStatus(false, rdpIdStr);
  } else {
    reportStatus(true, rdpIdStr);
  }
}

void CDCBusinessLogic::cleanUpDir(const t_expression& rdateStr) const {
  removeHdrListFile(getHdrListFileName(rdateStr));
  removeDir(_hdrDirStr, rdateStr);
}

// Opening the file first tells a missing list, normal on a first run, from one that cannot be
// removed; a list that could not be opened is not reported.
void CDCBusinessLogic::removeHdrListFile(const t_expression& rpathStr) const {
  bool readable = false;
  if (std::FILE* file = std::fopen(rpathStr.c_str(), "r")) {
    readable = true;
    std::fclose(file);
  }
  if (unlink(rpathStr.c_str()) != 0 && readable) {
    reportError("- unlink " + rpathStr + " not possible -");
  }
}

// Reads a result to its end and returns the last values met. The index scope spans the result sets
// together, so an extension finds its primary even if that came in an earlier set. A failed
// command gives a record with hasResultSet false.
CDCBLFetchValueDescriptor CDCBusinessLogic::fetchTuple(SybaseResultSet& rresult,
                                                       const t_expression& rdirectoryPathStr,
                                                       t_zel_bool rwrite) {
  RowWalk walk;
  const PrimaryIndexScope index(*this);
  if (!rresult.commandSucceeded()) {
    reportError(COMMAND_FAILED);
  } else {
    while (rresult.hasResultSet()) {
      walk.record.hasResultSet = true;
      fetchRows(rresult, walk, rdirectoryPathStr, rwrite);
    }
  }
  walk.record._obs_mode = walk.lastMode;
  walk.record._rhnum = walk.lastInteger;
  return walk.record;
}

// Keeps the latest text and integer in rwalk while going along the columns, which count from 1; an
// image column uses them as dp_id and ext_id. They outlast the row and the result set, and a null
// column leaves the earlier value in place.
void CDCBusinessLogic::fetchRows(SybaseResultSet& rresult, RowWalk& rwalk,
                                 const t_expression& rdirectoryPathStr, t_zel_bool rwrite) {
  CDCBLFetchValueDescriptor& record = rwalk.record;
  while (rresult.next()) {
    const int columns = rresult.getColumnCount();
    for (int col = 1; col <= columns; ++col) {
      const char* rawName = rresult.getColumnName(col);
      const t_expression name = rawName != nullptr ? rawName : "";
      if (rresult.isNull(col)) continue;
      switch (rresult.getColumnType(col)) {
        case SybaseType::String:
        case SybaseType::Text: {
          const t_expression value = rresult.getStringValue(col);
          record._resultStr = value;
          if (name == "name") record._columnNameStr = value;
          if (name == "tname") record._tableNameStr = value;
          if (name == "dp_id") record._dp_id = value;
          if (name == "cdbfile") record._cdbfile = value;
          if (name == "pro_catg") record._pro_catgLst.push_back(value);
          // Compares the first 8 characters, so obs_mode with a suffix counts as well. The mode is
          // kept out of lastString, which an image column would take for its dp_id.
          if (name.compare(0, 8, "obs_mode") == 0) {
            rwalk.lastMode = value;
          } else {
            rwalk.lastString = value;
          }
          break;
        }
        case SybaseType::Tiny:
        case SybaseType::Short:
        case SybaseType::Long:
          rwalk.lastInteger = static_cast<t_zel_long>(rresult.getLongValue(col));
          break;
        case SybaseType::Image:
          imageHandling(rresult, col, rwalk.lastString, rwalk.lastInteger, rdirectoryPathStr,
                        rwrite, rwalk.decode);
          break;
        default:
          break;
      }
    }
  }
}

// Copies one stored header out of the result, inflates it and then, as asked, decodes it, writes
// it or both. A row without data is skipped silently; a bad name, lack of memory or an inflating
// error is reported and skips the row, so the walk goes on with the next.
void CDCBusinessLogic::imageHandling(SybaseResultSet& rresult, int column,
                                     const t_expression& rdp_id, t_zel_int ext_id,
                                     const t_expression& rdirectoryPathStr, t_zel_bool write,
                                     t_zel_bool decode) {
  const t_zel_byte* data = static_cast<const t_zel_byte*>(rresult.getData(column));
  const int length = rresult.getDataLength(column);
  if (data == nullptr || length <= 0) return;
  if (!isAPlainFileName(rdp_id)) {
    reportError("Header of dp_id " + rdp_id + " skipped: not a plain file name");
    return;
  }
  const t_zel_ulong n = static_cast<t_zel_ulong>(length);
  // A header of 1,000 compressed bytes gets 40,000 bytes in both buffers, plus one in _inflateBuf
  // for the zero byte that inflate sets behind the text. A header that inflates to more than that
  // fails with Z_BUF_ERROR.
  const size_t capacity = static_cast<size_t>(n) * BUFFER_FACTOR;
  // The buffers live from row to row: a night allocated two of forty times each header.
  // Inflating writes what is read of its buffer, so only the source's padding is zeroed.
  try {
    if (_comprBuf.size() < capacity) _comprBuf.resize(capacity);
    if (_inflateBuf.size() < capacity + 1) _inflateBuf.resize(capacity + 1);
  } catch (const std::bad_alloc&) {
    releaseWorkBuffers();
    reportError("out of memory");
    return;
  }
  std::memcpy(_comprBuf.data(), data, n);
  std::memset(_comprBuf.data() + n, 0, capacity - n);
  // The padded size is passed as the source length; zlib stops at the end of the compressed
  // stream, so the zeros are not taken for data.
  t_zel_ulong comprLen = n * BUFFER_FACTOR;
  t_zel_ulong inflatedLen = n * BUFFER_FACTOR;
  t_expression dp_id = rdp_id;
  t_expression directory = rdirectoryPathStr;
  try {
    if (decode) {
      fetch(_comprBuf.data(), comprLen, _inflateBuf.data(), inflatedLen, dp_id, ext_id, directory);
    } else {
      inflate(_comprBuf.data(), comprLen, _inflateBuf.data(), inflatedLen);
      // Decoding ends the text one byte early, at the last blank of the END card; the
      // header file shows it so whether the row was decoded here or before.
      if (inflatedLen > 0) _inflateBuf[inflatedLen - 1] = 0;
    }
  } catch (const CZelUtilsExUncompressError&) {
    // No header file: the completeness check then reports the frame as missing.
    reportError("File:" + rdp_id + " not uncompressed");
    // With the factor of 40 this frees the buffers from 104,858 compressed bytes up.
    if (capacity > KEPT_BUFFER_LIMIT) releaseWorkBuffers();
    return;
  }
  if (write &&
      (_pconfFileDescr->getConfFileSettings().isdownloadExtensionsEnabled() || ext_id == 0)) {
    writeHeader(rdp_id, ext_id, rdirectoryPathStr, _inflateBuf.data(), inflatedLen);
  }
  if (capacity > KEPT_BUFFER_LIMIT) releaseWorkBuffers();
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void CDCBusinessLogic::releaseWorkBuffers() {
  std::vector<t_zel_byte>().swap(_comprBuf);
  std::vector<t_zel_byte>().swap(_inflateBuf);
}

// Splits the text into cards of 80 characters, one per line, and appends them to the file of
// dp_id. A text of 160 bytes whose last byte is zero becomes a line of 80 and one of 79
// characters. An empty header gives a single empty line.
void CDCBusinessLogic::writeHeader(const t_expression& rdp_id, t_zel_int /*ext_id*/,
                                   const t_expression& rdirectoryPathStr, const t_zel_byte* ptext,
                                   t_zel_ulong length) const {
  const t_expression path = rdirectoryPathStr + "/" + rdp_id + ".hdr";
  const int fd = openHeaderFile(path);
  if (fd < 0) {
    reportError("The file :" + path + " cannot be open in write mode");
    return;
  }
  // The whole header in one write: the file is appended to in one piece.
  const char* text = reinterpret_cast<const char*>(ptext);
  t_expression lines;
  lines.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / CARD_LENGTH + 1);
  for (t_zel_ulong offset = 0; offset < length; offset += CARD_LENGTH) {
    const size_t piece = std::min<size_t>(CARD_LENGTH, length - offset);
    const void* nul = std::memchr(text + offset, '\0', piece);
    const size_t shown = nul != nullptr
                             ? static_cast<size_t>(static_cast<const char*>(nul) - (text + offset))
                             : piece;
    lines.append(text + offset, shown);
    lines.push_back('\n');
  }
  if (length == 0) lines.push_back('\n');
  // write may take less than it was given, so the rest is sent again; an interrupted call is
  // repeated, and another error ends the loop.
  for (size_t done = 0; done < lines.size();) {
    const ssize_t written = ::write(fd, lines.data() + done, lines.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  if (!_keepHeaderFileOpen) closeHeaderFile();
}

// Reuses the open descriptor when the path is the same as last time, else closes it and opens the
// new file. Returns a negative number on failure, with no path remembered.
int CDCBusinessLogic::openHeaderFile(const t_expression& rpathStr) const {
  if (_headerFileFd >= 0 && _headerFilePath == rpathStr) return _headerFileFd;
  closeHeaderFile();
  // As fopen's "a": created with 0666 less the umask, every write at the end.
  _headerFileFd = ::open(rpathStr.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (_headerFileFd >= 0) _headerFilePath = rpathStr;
  return _headerFileFd;
}

void CDCBusinessLogic::closeHeaderFile() const {
  if (_headerFileFd >= 0) ::close(_headerFileFd);
  _headerFileFd = -1;
  _headerFilePath.clear();
}

// While this lives, writeHeader leaves its file open for the next row. The destructor closes it,
// so the last header's file is closed before downloadHeaders runs the completeness check.
CDCBusinessLogic::HeaderFileScope::HeaderFileScope(const CDCBusinessLogic& logic) : logic_(logic) {
  logic_._keepHeaderFileOpen = true;
}

CDCBusinessLogic::HeaderFileScope::~HeaderFileScope() {
  logic_._keepHeaderFileOpen = false;
  logic_.closeHeaderFile();
}
