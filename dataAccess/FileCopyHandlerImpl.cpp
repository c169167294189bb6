/*
 * Copies files locally or over FTP with one libcurl handle per object, choosing the way by
 * comparing host names with this machine's. Local copies and downloads write to a temporary file
 * beside the target and rename it once complete, so a failed transfer leaves an existing target as
 * it was. An upload from a third host first downloads into a private directory and then sends that
 * copy. Since the handle and its options are shared by all calls on an object, only one transfer
 * may run on it at a time.
 */
#include "FileCopyHandlerImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "FtpNetrc.h"
#include "FtpUrl.h"
#include "ZelLog.h"

namespace {

// Host names are compared with this text exactly: if the node name is "h1", a request for
// "h1.site" goes over FTP. When uname fails the result is empty.
std::string thisHost() {
  struct utsname names;
  if (::uname(&names) != 0) return std::string();
  return names.nodename;
}

// The last non-empty "/"-component.
std::string lastComponent(const std::string& path) {
  // Trailing slashes are skipped: for "/a/b//" end is 3 and slash is 2, which gives "b". A path of
  // slashes alone gives an empty string.
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return std::string();
  const size_t slash = path.rfind('/', end);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

// When stat fails, size keeps the value the caller put there.
void takeSize(const std::string& path, int32_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) size = static_cast<int32_t>(st.st_size);
}

// An exclusively created file beside target, mode 0666 less the umask as a plain
// create would give; -1 when the directory does not take it.
int createBeside(const std::string& target, std::string& tempName) {
  // Shared by all threads, so two handlers copying to one target at the same time get different
  // temporary names.
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Target "/d/f" in process 12 gives "/d/.f.part12.0" at first. Staying in the target's
    // directory keeps the later rename within one file system.
    tempName =
        dir + "." + base + ".part" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken, perhaps left by an earlier process with the same id, is worth
    // another try; other errors would come back each time. On failure tempName still holds a name
    // that this call did not create.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A private directory for a file fetched from a third host: no other user can choose
// or see what is written there, and two uploads of one base name never mix. Removed
// with its file when the upload is done.
class FetchDirectory {
 public:
  // mkdtemp fills in the X characters and creates the directory for this user alone. On failure
  // path_ stays empty, which ok() reports.
  FetchDirectory() {
    char pattern[] = "/tmp/FileCopyHandler.XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  // The file goes first because rmdir removes only an empty directory.
  ~FetchDirectory() {
    if (path_.empty()) return;
    if (!file_.empty()) ::unlink(file_.c_str());
    ::rmdir(path_.c_str());
  }
  // A copy would delete the same directory a second time.
  FetchDirectory(const FetchDirectory&) = delete;
  FetchDirectory& operator=(const FetchDirectory&) = delete;

  bool ok() const { return !path_.empty(); }
  // Only the latest name is remembered for removal, so one object serves one file.
  const std::string& fileFor(const std::string& name) {
    file_ = path_ + "/" + (name.empty() ? std::string("file") : name);
    return file_;
  }

 private:
  std::string path_;
  std::string file_;
};

}  // namespace

// Removes a temporary file that was not renamed, whichever way the transfer ended.
FileCopyHandler::FileCopyHandlerImpl::FtpFile::~FtpFile() { discard(); }

// fclose writes out the last buffered bytes, so a full disk may show up only here. The stream is
// gone even when fclose fails, hence the unconditional reset.
bool FileCopyHandler::FileCopyHandlerImpl::FtpFile::close() {
  if (!stream) return true;
  const bool flushed = std::fclose(stream) == 0;
  stream = nullptr;
  return flushed;
}

// Clearing the name makes a second call harmless, such as the destructor's after an explicit
// discard.
void FileCopyHandler::FileCopyHandlerImpl::FtpFile::discard() {
  close();
  if (!tempName.empty()) ::unlink(tempName.c_str());
  tempName.clear();
}

// curl_easy_init may give null; local copies still work then, and the FTP paths test for it.
FileCopyHandler::FileCopyHandlerImpl::FileCopyHandlerImpl() : curl_(curl_easy_init()) {}

FileCopyHandler::FileCopyHandlerImpl::~FileCopyHandlerImpl() {
  if (curl_) curl_easy_cleanup(curl_);
}

// libcurl calls this for each block received. The temporary file is created at the first block, so
// a transfer that fails before any data, for example at login, creates nothing on disk.
size_t FileCopyHandler::FileCopyHandlerImpl::my_fwrite(void* data, size_t size, size_t count,
                                                       FtpFile* ftpFile) {
  // A handle that downloaded before keeps this callback; nothing to write then.
  if (!ftpFile) return size * count;
  if (!ftpFile->stream) {
    const int fd = createBeside(ftpFile->filename, ftpFile->tempName);
    if (fd < 0) {
      // The name was not created here, so discard() must not unlink it.
      ftpFile->tempName.clear();
      // Any result other than the number of bytes offered makes libcurl stop with a write error.
      return size * count + 1;
    }
    ftpFile->stream = ::fdopen(fd, "wb");
    if (!ftpFile->stream) {
      ::close(fd);
      return size * count + 1;
    }
  }
  // fwrite counts items and libcurl expects bytes, hence the multiplication; a short write stops
  // the transfer.
  return std::fwrite(data, size, count, ftpFile->stream) * size;
}

// Steps for a remote host: download into the temporary file, close it, rename it to the target,
// then read the size. An error in any step before the last discards the temporary file.
int FileCopyHandler::FileCopyHandlerImpl::getFile(const std::string& hostName,
                                                  const std::string& originFile,
                                                  const std::string& targetFile, int32_t& size) {
  if (hostName == thisHost()) return performLocalCopy(originFile, targetFile, size);
  if (!curl_) return -1;

  FtpFile ftpFile;
  ftpFile.filename = targetFile.c_str();
  const std::string url = FtpUrl::build(curl_, hostName, originFile);
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &FileCopyHandlerImpl::my_fwrite);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &ftpFile);
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, FALSE);
  FtpNetrc::apply(curl_);
  // An empty URL means that it could not be built; it is reported as a failure without starting a
  // transfer.
  CURLcode res = url.empty() ? CURLE_OUT_OF_MEMORY : curl_easy_perform(curl_);
  // ftpFile ends with this call but the handle lives on, so its pointer must not stay behind.
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));

  // Closing before the rename ensures that the target name never shows a file with bytes still in
  // the buffer.
  if (res == CURLE_OK && !ftpFile.close()) res = CURLE_WRITE_ERROR;
  // tempName is empty when no data arrived; there is nothing to rename then.
  if (res == CURLE_OK && !ftpFile.tempName.empty() &&
      ::rename(ftpFile.tempName.c_str(), targetFile.c_str()) != 0) {
    res = CURLE_WRITE_ERROR;
  }
  if (res != CURLE_OK) {
    ftpFile.discard();
    ZEL_LOG_ERROR("Transfer failed for %s from %s Error %d", originFile.c_str(), hostName.c_str(),
                  static_cast<int>(res));
    return -1;
  }
  ftpFile.tempName.clear();  // renamed: the target now
  ZEL_LOG_DEBUG("File transfer of %s from %s succeeded", originFile.c_str(), hostName.c_str());
  takeSize(targetFile, size);
  return 0;
}

int FileCopyHandler::FileCopyHandlerImpl::performLocalCopy(const std::string& originFile,
                                                           const std::string& targetFile,
                                                           int32_t& size) {
  // The source is opened first, so a missing one fails before anything is created beside the
  // target.
  std::ifstream in(originFile, std::ios::binary);
  if (!in.is_open()) {
    ZEL_LOG_ERROR("A problem occured when opening  %s", originFile.c_str());
    return -1;
  }
  std::string tempName;
  bool copied = false;
  const int fd = createBeside(targetFile, tempName);
  if (fd >= 0) {
    ::close(fd);
    std::ofstream out(tempName, std::ios::binary | std::ios::trunc);
    if (out.is_open()) {
      out << in.rdbuf();  // sets failbit when no byte was copied
      out.close();
      // Checked after close(), so that a failed final flush counts as a failed copy.
      copied = !out.fail();
    }
    if (copied) copied = ::rename(tempName.c_str(), targetFile.c_str()) == 0;
    if (!copied) ::unlink(tempName.c_str());
  }
  if (!copied) {
    ZEL_LOG_ERROR("File transfer of %s failed", originFile.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("File transfer of %s succeeded", originFile.c_str());
  takeSize(targetFile, size);
  return 0;
}

// originFile is taken by value because it is replaced by the path of the fetched copy when the
// file lies on a third host.
int FileCopyHandler::FileCopyHandlerImpl::uploadFile(const std::string& hostName,
                                                     const std::string& fileHost,
                                                     std::string originFile,
                                                     const std::string& targetFile, int32_t& size) {
  const std::string here = thisHost();
  if (hostName == here) return performLocalCopy(originFile, targetFile, size);

  // Declared outside the block below so that the fetched copy exists until the upload has ended.
  FetchDirectory fetched;
  if (fileHost != here) {
    const std::string local = fetched.ok() ? fetched.fileFor(lastComponent(originFile)) : "";
    if (local.empty() || getFile(fileHost, originFile, local, size) != 0) {
      // Going on would upload whatever local file has the remote path.
      ZEL_LOG_ERROR("Could not get %s from %s", originFile.c_str(), fileHost.c_str());
      return -1;
    }
    // An empty remote file arrives as no file at all; it is still a file to send.
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // If the download did create the file, O_EXCL makes the open fail and the content stays
    // untouched.
    if (fd >= 0) ::close(fd);
    originFile = local;
  }

  int32_t sourceSize = 0;
  takeSize(originFile, sourceSize);
  FILE* source = std::fopen(originFile.c_str(), "rb");
  // Either one may be missing, so a source that did open is closed before leaving.
  if (!source || !curl_) {
    if (source) std::fclose(source);
    ZEL_LOG_ERROR("File uploading of %s to %s failed", originFile.c_str(), hostName.c_str());
    return -1;
  }
  const std::string url = FtpUrl::build(curl_, hostName, targetFile);
  curl_easy_setopt(curl_, CURLOPT_UPLOAD, TRUE);
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_POSTQUOTE, static_cast<curl_slist*>(nullptr));
  // No read callback is set here; libcurl's default one reads from this FILE, which must stay open
  // until the transfer returns.
  curl_easy_setopt(curl_, CURLOPT_READDATA, source);
  // The option is passed through variable arguments, so the value must have exactly the type
  // curl_off_t.
  curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(sourceSize));
  FtpNetrc::apply(curl_);
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, FALSE);
  curl_easy_setopt(curl_, CURLOPT_FTP_CREATE_MISSING_DIRS, TRUE);
  const CURLcode res = url.empty() ? CURLE_OUT_OF_MEMORY : curl_easy_perform(curl_);
  std::fclose(source);
  if (res != CURLE_OK) {
    ZEL_LOG_ERROR("File uploading of %s to %s failed Error %d", originFile.c_str(),
                  hostName.c_str(), static_cast<int>(res));
    return -1;
  }
  ZEL_LOG_DEBUG("File uploading of %s to %s succeeded", originFile.c_str(), hostName.c_str());
  // The size reported is that of the local file sent; the remote copy is not asked.
  takeSize(originFile, size);
  return 0;
}
