// The supplier of an instrument workstation: delivers every ready file that the
// instrument announces by a symbolic link in the pickup directory to the data handling
// server, oldest first, then hands the file back to the instrument (writable again)
// and removes the link. It reads no incoming messages.
#pragma once

#include "VEMC.h"

class PELNOVEMC : public VEMC {
 public:
  PELNOVEMC(const char* name, const char* id, const char* quzhost, const char* quzid,
            const char* quzdata, const char* polldir, const char* baddir, bool logdb, int verbose,
            const char* logPath, const char* logName);
  ~PELNOVEMC() override;

  int sent(const char* name, const Mem& message, int status) override;
  int transferLogfile(const char* oldLogname) override;
  int read(int& n) override;
  using RCPW::read;
  // The symbolic links of dir, oldest target first; the other arguments are not used.
  char** getDirectoryListing(const char* dir, const char* const* suffixes,
                             int (*compar)(const void*, const void*), int maxFiles) override;
  int archiveFrame(const char* fitsLinkname, int wait) override;

  int processPollFile(const char* filename);
  int fitsFileCheck(const char* fitsFilename, int& fitsFileCode, char* archFilename);
  int deliveryToQuz(const char* host, const char* quzName, const Mem& message, int fitsFileCode,
                    int wait, int type, const char* archFilename);
  const std::string& supplierPasswd() const { return password(); }
  const char* pickupDir() const { return polldir_; }

 private:
  int deliver(const char* filename, int type);
  int readEntry(const char* link, int& n);

  char* polldir_;
};
