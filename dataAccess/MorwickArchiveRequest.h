#pragma once

#include <string>

// One file handed to the tape system for archiving, with the label and status files
// through which the tape system answers for it.
class MorwickArchiveRequest {
 public:
  MorwickArchiveRequest() = default;
  MorwickArchiveRequest(const std::string& virtualVolId, const std::string& globalKey,
                        const std::string& dataFile);

  // Derives the label file (dataFile.lab) and the status files (.usr/<label>.OK and
  // .ERR beside it) from the data file.
  MorwickArchiveRequest& setAll(const std::string& virtualVolId, const std::string& globalKey,
                                const std::string& dataFile);
  MorwickArchiveRequest& setAll(const std::string& globalKey, const std::string& virtualVolId,
                                const std::string& dataFile, const std::string& labelFile,
                                const std::string& okStatFile, const std::string& errStatFile);
  // Takes the six names of archReq; the status is not copied.
  void copy(MorwickArchiveRequest& archReq);

  const std::string& getGlobalKey() const { return globalKey_; }
  const std::string& getVirtualVolId() const { return virtualVolId_; }
  const std::string& getDataFile() const { return dataFile_; }
  const std::string& getLabelFile() const { return labelFile_; }
  const std::string& getOkStatFile() const { return okStatFile_; }
  const std::string& getErrStatFile() const { return errStatFile_; }
  const std::string& getStatus() const { return status_; }
  void setStatus(const std::string& status) { status_ = status; }

 private:
  std::string globalKey_;
  std::string virtualVolId_;
  std::string dataFile_;
  std::string labelFile_;
  std::string okStatFile_;
  std::string errStatFile_;
  std::string status_;
};
