#pragma once

#include <string>

// One Condor submit description file and its submission.
class CondorJob {
 public:
  // fileName is made absolute against the process's initial working directory.
  explicit CondorJob(const std::string& fileName);

  const std::string& getId() const { return id_; }
  const std::string& getFileName() const { return fileName_; }
  void setSubmitCommand(const std::string& value) { submitCommand_ = value; }
  void setUniverse(const std::string& value) { universe_ = value; }
  void setExecutable(const std::string& value) { executable_ = value; }
  void setOutput(const std::string& value) { output_ = value; }
  void setError(const std::string& value) { error_ = value; }
  void setLog(const std::string& value) { log_ = value; }
  void setArguments(const std::string& value) { arguments_ = value; }
  void setShouldTransferFiles(const std::string& value) { shouldTransferFiles_ = value; }
  void setInitialDir(const std::string& value) { initialDir_ = value; }
  void setNotification(const std::string& value) { notification_ = value; }

  // Writes the submit file. 0 or -1.
  int save();
  // Submits the file (writing it first when missing) by running the submit command
  // with the file's path as its one argument, without a shell. The wait status of
  // the command (0 when it exited with 0), or -1.
  int submit();

  // The process's working directory when the library was loaded.
  static const std::string& initialDirectory();

 private:
  std::string id_;
  std::string fileName_;
  std::string submitCommand_;
  std::string universe_;
  std::string executable_;
  std::string output_;
  std::string error_;
  std::string log_;
  std::string arguments_;
  std::string shouldTransferFiles_;
  std::string initialDir_;
  std::string notification_;
  bool valid_;
};
