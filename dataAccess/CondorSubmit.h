#pragma once

#include <string>

// Hands an association block to Condor: writes its submit files and submits them.
class CondorSubmit {
 public:
  // -1 when a check fails or any job's submission did not succeed; otherwise 0.
  static int submitAbToCondor(const std::string& abFilename, int numExt,
                              const std::string& userName, const std::string& condorBaseDir,
                              const std::string& processAbCmd, const std::string& joinAbCmd,
                              const std::string& condorSubmitCmd,
                              const std::string& condorSubmitDagCmd, const std::string& workingDir);
  // 0 when path is a valid path name that exists, otherwise -1 with an ERROR line.
  static int checkPath(const std::string& path);
};
