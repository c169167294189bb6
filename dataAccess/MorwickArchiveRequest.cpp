/*
 * Holds the names belonging to one archive request. The short setAll derives the label and status
 * file names from the data file and passes them to the long one, which assigns all six; copy uses
 * the long one too.
 */
#include "MorwickArchiveRequest.h"

#include "ZelLog.h"

MorwickArchiveRequest::MorwickArchiveRequest(const std::string& virtualVolId,
                                             const std::string& globalKey,
                                             const std::string& dataFile) {
  setAll(virtualVolId, globalKey, dataFile);
}

// Volume comes before global key here, but after it in the long form; both are strings, so the
// compiler does not notice a swap.
MorwickArchiveRequest& MorwickArchiveRequest::setAll(const std::string& virtualVolId,
                                                     const std::string& globalKey,
                                                     const std::string& dataFile) {
  const std::string labelFile = dataFile + ".lab";
  const std::string::size_type slash = labelFile.rfind('/');
  // "/mw/in/f1.dat" gives "/mw/in/.usr/f1.dat.lab.OK"; a bare "f1.dat" gives
  // "./.usr/f1.dat.lab.OK".
  const std::string dir = slash == std::string::npos ? "." : labelFile.substr(0, slash);
  const std::string base = slash == std::string::npos ? labelFile : labelFile.substr(slash + 1);
  const std::string statusStem = dir + "/.usr/" + base + ".";
  return setAll(globalKey, virtualVolId, dataFile, labelFile, statusStem + "OK",
                statusStem + "ERR");
}

MorwickArchiveRequest& MorwickArchiveRequest::setAll(
    const std::string& globalKey, const std::string& virtualVolId, const std::string& dataFile,
    const std::string& labelFile, const std::string& okStatFile, const std::string& errStatFile) {
  ZEL_LOG_DEBUG(
      "MorwickArchiveRequest::setAll: Setting members of MorwickArchiveRequest instance. Global "
      "Key: |%s|, "
      "Virtual Volume ID: |%s|, Data File: |%s|, Label File: |%s|, OK Status File: |%s|, Error "
      "Status "
      "File: |%s|",
      globalKey.c_str(), virtualVolId.c_str(), dataFile.c_str(), labelFile.c_str(),
      okStatFile.c_str(), errStatFile.c_str());
  // status_ is left alone, so an object that is filled again keeps its earlier status.
  globalKey_ = globalKey;
  virtualVolId_ = virtualVolId;
  dataFile_ = dataFile;
  labelFile_ = labelFile;
  okStatFile_ = okStatFile;
  errStatFile_ = errStatFile;
  return *this;
}

void MorwickArchiveRequest::copy(MorwickArchiveRequest& archReq) {
  setAll(archReq.globalKey_, archReq.virtualVolId_, archReq.dataFile_, archReq.labelFile_,
         archReq.okStatFile_, archReq.errStatFile_);
}
