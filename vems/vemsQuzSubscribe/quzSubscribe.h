// The renaming subscriber: stores the files of one type, optionally renames FITS
// frames, runs a site command on each file, records each received file as a symbolic
// link in its backlog directory and, for raw data, keeps a lookup table of the new
// names. The connection and the backlog protocol are VEMC's.
#pragma once

#include <iosfwd>

#include "VEMC.h"
#include "ZelCString.h"

class quzSubscribe : public VEMC {
 public:
  quzSubscribe(const char* name, const char* id, const char* quzHost, const char* quzid,
               const char* quzData, const char* polldir, const char* backlogdir, int verbose,
               int priority, const char* logpath, const char* logname, const char* baddir,
               bool logdb, const char* command, const char* where, FileType filetype, bool backlog,
               const char* backsince, const char* backto, const char* lookuptab);
  ~quzSubscribe() override;

  using VEMC::received;
  int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
               const char* msgName, const char* origName) override;
  int getArchFileName(const char* name, char* id, int type, const char* sourcePathname,
                      const char* curname, char* filename, char* archiveName, int& deleteFlag,
                      int& memFlags) override;
  int fileAlreadyReceived(const char* id, int type, const char* archiveName) override;
  int writeReqFileNum(int num) override;
  int makeReportInfo(std::ostream& os) override;

  // rename: -1 from the database, 0 none, 1 prefix, 2 keyword.
  int readRenameSchema(int rename, const char* renameString);
  RenameScheme renameScheme() const { return rename_; }
  const char* renameString() const { return renameString_.data(); }

 private:
  // linkName: 1024 bytes. 1 when id is not a plain night name.
  int getSymbLinkName(const char* id, int fileType, const char* archiveName, char* linkName);
  int processFrame(const char* filename);
  bool sameRoots() const;
  void addToLookupTable(const char* archiveName, const char* stored);

  const char* command_;
  const char* lookuptab_;
  RenameScheme rename_;
  ZelCString renameString_;
};
