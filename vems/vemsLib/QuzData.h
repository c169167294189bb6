// The data root of an on-line archive task, organised by observing night
// (root/night/file), with the enumerations, file-suffix rules and frame renaming
// shared by the whole on-line archive.
#pragma once

#include <cstddef>

#include "TimeStamp.h"

class FitsIO;

enum FileType {
  CTRLPLAINFILE = 0,  // control or text message
  FITSFRAME = 1,
  PAFFILE = 2,
  OPERATIONSLOG = 3,
  ALLFILES = 4,
  OTHERSFILE = 5,
  FITSTABLE = 6
};

enum TaskType { QUZTASK = 0, SUBSCRIBER = 1, SUPPLIER = 2, SLAVE = 3, MONITOR = 4 };

enum RenameScheme { NORENAME = 0, PREFIX = 1, KEYWORD = 2 };

class QuzData {
 public:
  // root, else $QUZ_DATA, else "."; made absolute. Sets TZ=UTC for the process.
  explicit QuzData(const char* root = nullptr);
  ~QuzData();
  QuzData(const QuzData&) = delete;
  QuzData& operator=(const QuzData&) = delete;

  const char* quzData() const { return quzData_; }

  int getDir(char* dir, size_t size, const char* subDir, int create) const;
  int getDir(char* dir, size_t size, const TimeStamp& t, int create) const;
  int getFitsFilename(char* filename, const char* id, const TimeStamp& t, int create) const;
  // filename (1024 bytes) = tonight's directory + "/" + baseFilename; night (11
  // bytes) receives the night. 1 for a base name that is not a plain file name.
  int getQuzFilename(char* filename, char* night, int type, const char* baseFilename,
                     int create) const;
  // filename = root/night/baseFilename; 1 when night or the base name is not a plain
  // name (empty, ".", "..", a "/" or a control character).
  int getSubscrFilename(char* filename, const char* night, int type, const char* baseFilename,
                        int create) const;
  const char* relativePathname(const char* absolutePathname) const;
  void absolutePathname(const char* relativePathname, char* out) const;
  int getDayDirectory(const char* absolutePathname, char* dayDir) const;

  static const char* fileSuffix(const char* name);
  static const char* getSuffix(int type);
  static char** getSuffixesList(int type);
  static void freeSuffixesList(char** list);
  static const char* getBasenamePlusDir(const char* absolutePathname);
  static int getTimeStamp(const char* filename, double& mjd);
  static int checkTimeStamp(const char* filename);
  static int compareFilenames(const char* p1, const char* p2);
  static int getDateTime(double mjd, struct tm& fields, double& secs);

 private:
  const char* quzData_;
  bool owned_;
};

// True when name can stand as one path component: not empty, ".", "..", and without
// "/" or control characters.
bool isPlainFileName(const char* name);

int getTypefromSuffix(const char* text, FileType* type);
void replaceMetachars(char* name, char c);
bool isReduced(FitsIO* fitsio);
// renamedFile (1024 bytes) comes in as the received file's path.
int getRenamedFitsName(FitsIO* fitsio, RenameScheme scheme, const char* renameString,
                       char* renamedFile);
