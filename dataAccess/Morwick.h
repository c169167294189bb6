#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MorwickArchReqsMap.h"
#include "MorwickArchiveRequest.h"
#include "MorwickFileRequest.h"

// Client side of the tape system's file-drop protocol: label files ask for
// archiving, request files ask for deliveries, and the tape system answers with
// status files, delivered files and error files in the shared base directory.
class Morwick {
 public:
  static const std::string LAB_FILE_VER;
  static const std::string IN_DIR;
  static const std::string LAB_EXT;
  static const std::string GLOB_KEY_DELIM;
  static const std::string GLOB_KEY_UNDERSCORE;
  static const std::string USR_DIR;
  static const std::string OUT_DIR;
  static const std::string REQ_DIR;
  static const std::string REQ_EXT;
  static const std::string TMP_EXT;
  static const std::string DONE_EXT;
  static const std::string ARCH_STAT_OK_EXT;
  static const std::string ARCH_STAT_ERR_EXT;
  static const std::string LABEL_FILE_TPL;
  static const std::string REQ_FILE_TPL;

  Morwick();
  Morwick(const std::string& clientId, const std::string& sysId, const std::string& baseDir);
  Morwick(const Morwick&) = delete;
  Morwick& operator=(const Morwick&) = delete;

  Morwick& setPars(const std::string& clientId, const std::string& sysId,
                   const std::string& baseDir);

  const std::string& getClientId() const { return clientId_; }
  const std::string& getSysId() const { return sysId_; }
  const std::string& getBaseDir() const { return baseDir_; }
  const std::string& getInputStagingDir() const { return inputStagingDir_; }
  const std::string& getRequestDir() const { return requestDir_; }

  static std::string encodeGlobalKey(const std::string& globalKey);
  static std::string decodeGlobalKey(const std::string& globalKey);

  // Writes the label file of fileName. Throws TolmarEx when it cannot be written.
  Morwick& archive(const std::string& context, const std::string& duration,
                   const std::string& globalKey, const std::string& fileName,
                   const std::string& virtualVolId, MorwickArchiveRequest& archReqObj);
  Morwick& archive(const std::string& context, const std::string& duration,
                   const std::string& globalKey, const std::string& fileName,
                   const std::string& virtualVolId, MorwickArchReqsMap& archReqMap);
  // Appends a copy of each answered pending request to one of the lists; the
  // requests stay in the map. Throws when the status directory cannot be read.
  Morwick& checkArchStatus(bool cleanUp, MorwickArchReqsMap& archReqMap,
                           std::vector<MorwickArchiveRequest>& okStatusObjs,
                           std::vector<MorwickArchiveRequest>& errStatusObjs);
  Morwick& removeArchStatusFiles(std::vector<MorwickArchiveRequest>& statusObjs);

  // Writes one request file for reqList. Throws TolmarEx when it cannot be written.
  Morwick& request(const std::string& reqId, std::vector<MorwickFileRequest>& reqList,
                   std::string& reqFileName, std::map<std::string, MorwickFileRequest>& reqObjMap);
  Morwick& checkReqDelivStatus(const std::string& reqId,
                               std::map<std::string, MorwickFileRequest>& reqObjMap,
                               std::vector<MorwickFileRequest>& delivFiles);
  Morwick& checkReqErrorStatus(const std::string& reqId,
                               std::map<std::string, MorwickFileRequest>& reqObjMap,
                               std::vector<MorwickFileRequest>& failFiles);
  Morwick& removeFileRequest(const std::string& reqId, MorwickFileRequest& fileReqObj,
                             std::map<std::string, MorwickFileRequest>& reqObjMap);
  // Throws TolmarEx for an error line that does not have four fields.
  Morwick& checkReqStatus(const std::string& reqId, const std::string& reqFileName,
                          std::map<std::string, MorwickFileRequest>& reqObjMap,
                          std::vector<MorwickFileRequest>& delivFiles,
                          std::vector<MorwickFileRequest>& failFiles, bool& complete);

  unsigned long getUniqueIndex();

 private:
  // Writes content under tmpPath, then renames it to path; throws TolmarEx.
  static void writeAndMove(const std::string& path, const std::string& tmpPath,
                           const std::string& content);
  // Records one error line of the tape system against its file request.
  static void failRequest(const std::string& line, const std::string& encodedKey,
                          std::map<std::string, MorwickFileRequest>& reqObjMap,
                          std::vector<MorwickFileRequest>& failFiles);
  static void moveToDone(const std::string& path);

  std::string clientId_;
  std::string sysId_;
  std::string baseDir_;
  std::string inputStagingDir_;
  std::string requestDir_;
  unsigned long uniqueCount_;
  std::mutex uniqueCountMutex_;  // guards uniqueCount_
};
