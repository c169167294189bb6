/*
 * Writes label files and request files under baseDir_ and later polls the same tree for the
 * answers. archive fills a request with the status file names that checkArchStatus looks up in the
 * archive map; request enters each wanted file in the caller's map under its delivery path and its
 * global key, which the delivery and error checks use respectively. Paths are matched as exact
 * text, so baseDir_ must not change between sending and polling. Pending work is held in the
 * callers' maps, not in this object.
 */
#include "Morwick.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "FileIO.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"
#include "kesmo.h"

const std::string Morwick::LAB_FILE_VER = "2.0";
const std::string Morwick::IN_DIR = "in";
const std::string Morwick::LAB_EXT = "lab";
const std::string Morwick::GLOB_KEY_DELIM = "##";
const std::string Morwick::GLOB_KEY_UNDERSCORE = "&#95;";
const std::string Morwick::USR_DIR = ".usr";
const std::string Morwick::OUT_DIR = "out";
const std::string Morwick::REQ_DIR = "request";
const std::string Morwick::REQ_EXT = "req";
const std::string Morwick::TMP_EXT = "tmp";
const std::string Morwick::DONE_EXT = "done";
const std::string Morwick::ARCH_STAT_OK_EXT = "OK";
const std::string Morwick::ARCH_STAT_ERR_EXT = "ERR";
const std::string Morwick::LABEL_FILE_TPL =
    "[LABELFILE]\n"
    "labelfile_version | %s\n"
    "[CONTEXT]\n"
    "top_level | %s\n"
    "[ARCHIVE_OBJECT]\n"
    "object | %s\n"
    "time_duration | %s | %s\n"
    "global_key | %s\n"
    "[ARCHIVE_OBJECT_ATTRIBUTES]\n"
    "filename | %s\n"
    "virtual_volume | %s\n";
const std::string Morwick::REQ_FILE_TPL = "global_key | %s\nlink_name | %s\n";

namespace {

// Each "%s" of the template in turn takes the next value; values are never read as
// formats and are never cut.
std::string fill(const std::string& tpl, std::initializer_list<std::string> values) {
  std::string text;
  std::string::size_type from = 0;
  for (const std::string& value : values) {
    const std::string::size_type at = tpl.find("%s", from);
    // Surplus values are dropped; with too few values the remaining "%s" stay in the text.
    if (at == std::string::npos) break;
    text += tpl.substr(from, at - from) + value;
    from = at + 2;
  }
  return text + tpl.substr(from);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // Stepping over the inserted text keeps a replacement from being searched again. The searched
  // text must not be empty, since an empty string is found at each position and the loop would not
  // end.
  for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string lastComponent(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A status file's text: one read of at most 1024 bytes, up to the first NUL.
std::string readStatus(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::string();
  char buffer[1024];
  const std::size_t read = std::fread(buffer, 1, sizeof(buffer), file);
  std::fclose(file);
  // fread does not terminate the buffer, so the search for a NUL is limited to the bytes read.
  return std::string(buffer, strnlen(buffer, read));
}

}  // namespace

Morwick::Morwick() : uniqueCount_(0) {}

Morwick::Morwick(const std::string& clientId, const std::string& sysId, const std::string& baseDir)
    : clientId_(clientId), sysId_(sysId), baseDir_(baseDir), uniqueCount_(0) {}

// Call this before checkReqErrorStatus, which searches requestDir_; that directory and
// inputStagingDir_ are derived from baseDir here. The members are set without a lock, so no other
// thread may be using the object meanwhile.
Morwick& Morwick::setPars(const std::string& clientId, const std::string& sysId,
                          const std::string& baseDir) {
  clientId_ = clientId;
  sysId_ = sysId;
  baseDir_ = baseDir;
  inputStagingDir_ = baseDir + "/" + IN_DIR;
  requestDir_ = baseDir + "/" + REQ_DIR;
  return *this;
}

// "a_b" becomes "a&#95;b". Label and request files carry this form, while the request objects and
// the maps keep the plain key, so a key read from an error file has to be decoded before a lookup.
std::string Morwick::encodeGlobalKey(const std::string& globalKey) {
  return replaceAll(globalKey, "_", GLOB_KEY_UNDERSCORE);
}

std::string Morwick::decodeGlobalKey(const std::string& globalKey) {
  std::string decoded = globalKey;
  // Each pass shortens the text and an inserted "_" cannot complete a new match, so searching
  // again from the front is sure to end.
  for (std::string::size_type at; (at = decoded.find(GLOB_KEY_UNDERSCORE)) != std::string::npos;) {
    decoded.replace(at, GLOB_KEY_UNDERSCORE.size(), "_");
  }
  return decoded;
}

// The first call gives 1. The lock gives concurrent callers different numbers, which keeps request
// file names apart when their time texts are equal.
unsigned long Morwick::getUniqueIndex() {
  std::lock_guard<std::mutex> lock(uniqueCountMutex_);
  return ++uniqueCount_;
}

// The target name appears only once the content is complete, because the text is written under
// tmpPath and then renamed. Both names must lie on one file system, as rename does not move
// between two; the callers ensure this by only adding an extension to the target name.
void Morwick::writeAndMove(const std::string& path, const std::string& tmpPath,
                           const std::string& content) {
  {
    std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffered rest, so the test below also catches a write that fails only at
    // that point, for example on a full disk.
    out.close();
    if (!out) {
      std::remove(tmpPath.c_str());
      const std::string text = "Morwick: cannot write " + tmpPath;
      ZEL_LOG_ERROR("%s", text.c_str());
      throw TolmarEx(text);
    }
  }
  if (std::rename(tmpPath.c_str(), path.c_str()) != 0) {
    // The message is built before the temporary file is removed, since that call may change errno.
    const std::string text =
        "Morwick: cannot rename " + tmpPath + " to " + path + ": " + std::strerror(errno);
    std::remove(tmpPath.c_str());
    ZEL_LOG_ERROR("%s", text.c_str());
    throw TolmarEx(text);
  }
}

// fileName should lie directly in the "in" directory of baseDir_. The label file is written there,
// but the request derives its names from the path of the data file. With base "/mw" and
// "/mw/in/f1.dat" both give "/mw/in/f1.dat.lab", and the OK file is expected as
// "/mw/in/.usr/f1.dat.lab.OK", the same text that checkArchStatus builds.
Morwick& Morwick::archive(const std::string& context, const std::string& duration,
                          const std::string& globalKey, const std::string& fileName,
                          const std::string& virtualVolId, MorwickArchiveRequest& archReqObj) {
  const std::string baseName = lastComponent(fileName);
  const std::string labelFile = baseDir_ + "/" + IN_DIR + "/" + baseName + "." + LAB_EXT;
  const std::string tmpFile = labelFile + "." + TMP_EXT;
  ZEL_LOG_DEBUG("Base Dir: %s, MW Input Dir: %s, Base Name: %s, Extension: %s", baseDir_.c_str(),
                IN_DIR.c_str(), baseName.c_str(), LAB_EXT.c_str());
  ZEL_LOG_DEBUG(
      "Creating Label File. Label Filename: %s, Context: %s, Duration: %s, Global Key: %s, "
      "Filename: %s, "
      "Virtual Volume ID: %s",
      labelFile.c_str(), context.c_str(), duration.c_str(), globalKey.c_str(), fileName.c_str(),
      virtualVolId.c_str());
  // The values must follow the order of the placeholders. The context fills both top_level and
  // object, and the duration both parts of time_duration, which makes eight values for eight
  // places.
  const std::string label =
      fill(LABEL_FILE_TPL, {LAB_FILE_VER, context, context, duration, duration,
                            encodeGlobalKey(globalKey), fileName, virtualVolId});
  ZEL_LOG_DEBUG("Contents of Label File: \n\n%s", label.c_str());
  writeAndMove(labelFile, tmpFile, label + "\n");
  archReqObj.setAll(virtualVolId, globalKey, fileName);
  return *this;
}

Morwick& Morwick::archive(const std::string& context, const std::string& duration,
                          const std::string& globalKey, const std::string& fileName,
                          const std::string& virtualVolId, MorwickArchReqsMap& archReqMap) {
  MorwickArchiveRequest request;
  // If the label file cannot be written, this throws and the request is not entered. The map
  // stores its own copy, so the local object may end here.
  archive(context, duration, globalKey, fileName, virtualVolId, request);
  archReqMap.addEntry(request);
  return *this;
}

// Since requests stay in the map, a status file that is left in place is reported again by the
// next call. The caller ends this by cleaning up the files or removing the entries.
Morwick& Morwick::checkArchStatus(bool cleanUp, MorwickArchReqsMap& archReqMap,
                                  std::vector<MorwickArchiveRequest>& okStatusObjs,
                                  std::vector<MorwickArchiveRequest>& errStatusObjs) {
  const std::string statusDir = baseDir_ + "/" + IN_DIR + "/" + USR_DIR;
  // The names are taken first, so deleting entries does not disturb the walk.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(statusDir)) {
    // Limits the work and memory of one call; entries beyond the limit are left untouched for a
    // later one.
    if (entries.size() >= 100000) break;
    entries.push_back(statusDir + "/" + entry.path().filename().string());
  }
  for (const std::string& path : entries) {
    ZEL_LOG_DEBUG("Checking candidate morwick output file: %s", path.c_str());
    // The pointer is used after the map has released its lock, so no other thread may remove this
    // request while the loop body runs.
    MorwickArchiveRequest* request = archReqMap.fileConcerned(path);
    if (request != nullptr) {
      ZEL_LOG_DEBUG("Found matching status file: %s. Loading it.", path.c_str());
      request->setStatus(readStatus(path));
      std::vector<std::string> pieces;
      Tolmar::split(path, ".", pieces);
      // The file ending alone decides, not the status text: "f1.dat.lab.OK" goes to the good list,
      // any other ending to the error list. On an error the label file is deleted at once, but the
      // data file stays.
      if (!pieces.empty() && pieces.back() == ARCH_STAT_OK_EXT) {
        okStatusObjs.push_back(*request);
      } else {
        errStatusObjs.push_back(*request);
        std::remove(request->getLabelFile().c_str());
      }
    }
    // This applies to each listed entry, whether or not a pending request matched it.
    if (cleanUp) std::remove(path.c_str());
  }
  return *this;
}

// Deletes the data file too, so call it only when that copy is no longer needed. Results of the
// removals are ignored, because normally just one of the two status files exists. The archive map
// is not touched.
Morwick& Morwick::removeArchStatusFiles(std::vector<MorwickArchiveRequest>& statusObjs) {
  for (const MorwickArchiveRequest& request : statusObjs) {
    std::remove(request.getLabelFile().c_str());
    std::remove(request.getDataFile().c_str());
    std::remove(request.getOkStatFile().c_str());
    std::remove(request.getErrStatFile().c_str());
  }
  return *this;
}

// The map and reqFileName are changed only after the file has been written, so a throw leaves both
// as they were. The name starts with reqId and "_", which is what checkReqErrorStatus searches
// for.
Morwick& Morwick::request(const std::string& reqId, std::vector<MorwickFileRequest>& reqList,
                          std::string& reqFileName,
                          std::map<std::string, MorwickFileRequest>& reqObjMap) {
  const std::string timeText = kesmoGenIsoTime(6);
  const unsigned long index = getUniqueIndex();
  const std::string path = baseDir_ + "/" + REQ_DIR + "/" + reqId + "_" + timeText + "_" +
                           std::to_string(index) + "." + REQ_EXT;
  std::string text;
  for (const MorwickFileRequest& entry : reqList) {
    text += fill(REQ_FILE_TPL, {encodeGlobalKey(entry.getGlobalKey()), entry.getLinkName()});
  }
  writeAndMove(path, path + "." + TMP_EXT, text + "\n");
  reqFileName = path;
  // The two entries are separate copies: delivery marks the one under the path, an error sets the
  // status of the one under the global key. emplace keeps an earlier entry when a key is already
  // present.
  for (const MorwickFileRequest& entry : reqList) {
    reqObjMap.emplace(baseDir_ + "/" + OUT_DIR + "/" + reqId + "/" + entry.getLinkName(), entry);
    reqObjMap.emplace(entry.getGlobalKey(), entry);
  }
  return *this;
}

Morwick& Morwick::checkReqDelivStatus(const std::string& reqId,
                                      std::map<std::string, MorwickFileRequest>& reqObjMap,
                                      std::vector<MorwickFileRequest>& delivFiles) {
  FileIO pattern(baseDir_, true, true);
  pattern.addPath(OUT_DIR).addPath(reqId).addPath("*");
  std::vector<std::string> names;
  pattern.match(names, 1000);
  for (const std::string& name : names) {
    const auto found = reqObjMap.find(name);
    // The delivered mark makes repeated polling report a file once. The copy in delivFiles is
    // taken before the mark is set, so its own flag is still false.
    if (found == reqObjMap.end() || found->second.getDelivered()) continue;
    delivFiles.push_back(found->second);
    found->second.setDelivered(true);
  }
  return *this;
}

// Finds the request through its plain global key. Each call appends to failFiles, without checking
// whether the same key has failed before.
void Morwick::failRequest(const std::string& line, const std::string& encodedKey,
                          std::map<std::string, MorwickFileRequest>& reqObjMap,
                          std::vector<MorwickFileRequest>& failFiles) {
  const std::string key = decodeGlobalKey(encodedKey);
  const auto found = reqObjMap.find(key);
  if (found == reqObjMap.end()) {
    // The tape system answered for a file this client did not ask for.
    ZEL_LOG_ERROR("Morwick: error status for unknown global key %s skipped: %s", key.c_str(),
                  line.c_str());
    return;
  }
  found->second.setStatus(line);
  failFiles.push_back(found->second);
}

// A failed rename is only logged. An error file that keeps its name is matched again by the next
// checkReqErrorStatus.
void Morwick::moveToDone(const std::string& path) {
  const std::string done = path + "." + DONE_EXT;
  if (std::rename(path.c_str(), done.c_str()) != 0) {
    ZEL_LOG_ERROR("Morwick: cannot rename %s to %s", path.c_str(), done.c_str());
  }
}

// Handles the error files of all requests whose names start with reqId, and unlike checkReqStatus
// it skips a malformed line instead of throwing. An empty line ends the reading of a file.
Morwick& Morwick::checkReqErrorStatus(const std::string& reqId,
                                      std::map<std::string, MorwickFileRequest>& reqObjMap,
                                      std::vector<MorwickFileRequest>& failFiles) {
  FileIO pattern(requestDir_, true, true);
  pattern.addPath(reqId + "_*." + REQ_EXT + "." + ARCH_STAT_ERR_EXT);
  std::vector<std::string> names;
  pattern.match(names, 1000);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (file != nullptr) {
      char buffer[512];  // lines of at most 511 characters; a longer one ends the reading
      while (std::fgets(buffer, sizeof(buffer), file) != nullptr) {
        std::string line(buffer);
        // Without a newline this is either the last line or the first part of one too long for the
        // buffer. It is still evaluated, but reading stops afterwards, so the rest of a long line
        // is not taken for a new one.
        const bool whole = !line.empty() && line.back() == '\n';
        if (whole) line.pop_back();
        if (line.empty()) break;
        std::vector<std::string> fields;
        Tolmar::split(line, " ", fields);
        if (fields.size() < 2) {
          ZEL_LOG_ERROR("Morwick: malformed error status line skipped: %s", line.c_str());
        } else {
          // The key is the last field but one: with four fields this is index 2, the one
          // checkReqStatus uses. The size test above keeps the subtraction from wrapping below
          // zero.
          failRequest(line, fields[fields.size() - 2], reqObjMap, failFiles);
        }
        if (!whole) break;
      }
      std::fclose(file);
    }
    moveToDone(name);
    // Cutting the four characters of ".ERR" gives the request file: "r1_t_1.req.ERR" leads to
    // "r1_t_1.req", which becomes "r1_t_1.req.done".
    moveToDone(name.substr(0, name.size() - 4));
  }
  return *this;
}

Morwick& Morwick::removeFileRequest(const std::string&, MorwickFileRequest& fileReqObj,
                                    std::map<std::string, MorwickFileRequest>& reqObjMap) {
  // Copies first: the request may be one of the map's own entries.
  const std::string deliveryKey = baseDir_ + "/" + OUT_DIR + "/" + fileReqObj.getLinkName();
  const std::string globalKey = fileReqObj.getGlobalKey();
  reqObjMap.erase(deliveryKey);
  reqObjMap.erase(globalKey);
  return *this;
}

// Pass the same two lists on each poll of a request. Deliveries are reported once and an error
// file is renamed after reading, so the lists have to accumulate for complete to become true.
Morwick& Morwick::checkReqStatus(const std::string& reqId, const std::string& reqFileName,
                                 std::map<std::string, MorwickFileRequest>& reqObjMap,
                                 std::vector<MorwickFileRequest>& delivFiles,
                                 std::vector<MorwickFileRequest>& failFiles, bool& complete) {
  checkReqDelivStatus(reqId, reqObjMap, delivFiles);
  FileIO errorFile(reqFileName, true, true);
  errorFile.setExtension(ARCH_STAT_ERR_EXT);
  if (errorFile.exists()) {
    std::stringstream content;
    errorFile.load(content);
    std::vector<std::string> lines;
    Tolmar::split(content.str(), "\n", lines);
    for (const std::string& line : lines) {
      std::vector<std::string> fields;
      Tolmar::split(line, " ", fields);
      // A throw here leaves the error file under its name, while failures from earlier lines are
      // already in failFiles.
      if (fields.size() != 4) {
        const std::string text =
            "Morwick::checkReqFiles(): Illegal Error Status Message received from morwick: " + line;
        ZEL_LOG_ERROR("%s", text.c_str());
        throw TolmarEx(text);
      }
      failRequest(line, fields[2], reqObjMap, failFiles);
    }
    const std::string errorName = errorFile.getCompleteName();
    FileIO errorDone(errorName, true, true);
    errorDone.setExtension(DONE_EXT);
    FileIO requestDone(reqFileName, true, true);
    requestDone.setExtension(DONE_EXT);
    // The request file is renamed only if the error file was; a failure of either is logged and
    // does not stop the count below.
    if (FileIO(errorName, true, true).rename(errorDone.getCompleteName()) != 0 ||
        FileIO(reqFileName, true, true).rename(requestDone.getCompleteName()) != 0) {
      ZEL_LOG_ERROR("Morwick: cannot mark request %s done", reqFileName.c_str());
    }
  }
  // request enters two keys for each file, so six keys mean three files, and two deliveries plus
  // one failure complete them. The map must therefore hold the entries of this request alone.
  const std::size_t expected = reqObjMap.size() / 2;
  ZEL_LOG_DEBUG("Delivered files: %d, failing deliveries: %d, expected files: %d",
                static_cast<int>(delivFiles.size()), static_cast<int>(failFiles.size()),
                static_cast<int>(expected));
  complete = delivFiles.size() + failFiles.size() == expected;
  return *this;
}
