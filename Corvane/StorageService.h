// The packer's way into the media request tables of one credentials alias: each
// operation acquires a pooled connection, runs its statements (in a transaction where
// rows belong together) and releases the connection.
#pragma once

#include <string>
#include <vector>

#include "KeyDAO.h"
#include "Media.h"
#include "MediaActionDAO.h"
#include "MediaDAO.h"
#include "MediaFile.h"
#include "MediaFileDAO.h"
#include "MediaType.h"
#include "MediaTypeDAO.h"
#include "ZelLog.h"

// Each public operation holds the connection through a Held object for its whole duration; the
// private helpers createMedia and findForUpdate expect it to be held already. Negative results
// mean failure. Zero means success for insertMedia, closeMediaInsert and insertMediaFiles, but
// "nothing found or changed" for the others. insertMedia settles media.mediaRequestId_, which
// closeMediaInsert and insertMediaFiles then use, so it comes first. The DAO types are parameters,
// so others with the same methods can take their place.
template <class CONN, class MEDIA_DAO = MediaDAO<CONN>, class MEDIA_FILE_DAO = MediaFileDAO<CONN>,
          class MEDIA_ACTION_DAO = MediaActionDAO<CONN>, class MEDIA_TYPE_DAO = MediaTypeDAO<CONN>,
          class KEY_DAO = KeyDAO<CONN>>
class StorageService {
 public:
  static constexpr const char* MEDIA_TABLE = "media";
  static constexpr const char* MEDIA_FILES_TABLE = "media_files";
  static constexpr const char* MEDIA_ACTION_TABLE = "media_actions";
  static constexpr const char* MEDIA_TYPE_TABLE = "mediaTypes";
  static constexpr const char* KEY_TABLE = "keys";

  // dsConnection_ must stay the first data member: members are initialized in declaration order,
  // and table() asks it for the database name while the DAOs are being built.
  explicit StorageService(const std::string& alias)
      : dsConnection_(alias),
        mediaDAO_(table(MEDIA_TABLE)),
        mediaFileDAO_(table(MEDIA_FILES_TABLE)),
        mediaActionDAO_(table(MEDIA_ACTION_TABLE)),
        mediaTypeDAO_(table(MEDIA_TYPE_TABLE)),
        keyDAO_(table(KEY_TABLE)) {}

  // Attaches this process to the request of media.mediaRequestName_ (an action row),
  // creating the request when there is none. The lookup, the action check and the
  // inserts run in one transaction, so two packers never both attach to, or both
  // create, one request.
  int insertMedia(Media& media) const {
    // Declared before the transaction starts, so the connection goes back only after the commit or
    // rollback on each return path.
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::Insert.Could not acquire connection");
      return -1;
    }
    // A transaction that could not begin is treated as a failed lookup; begun then keeps the error
    // path from rolling back what was never opened.
    const bool begun = dsConnection_.beginTransaction() == 0;
    const int found =
        begun ? mediaDAO_.findMedia(media.mediaRequestName_, media, dsConnection_) : -1;
    // createMedia commits or rolls back itself, so nothing is left to finish here.
    if (found == 0) return createMedia(media);
    if (found < 0) {
      ZEL_LOG_ERROR("Could not get any data related to %d", media.mediaRequestId_);
      if (begun) dsConnection_.rollbackTransaction();
      return -1;
    }
    std::vector<MediaAction> actions;
    // Anything but 0 refuses the attachment and returns -1, whether rows were found or the query
    // failed.
    if (mediaActionDAO_.findMediaAction(media.mediaRequestId_, actions, dsConnection_) != 0) {
      ZEL_LOG_ERROR("There are pending actions for media request %d", media.mediaRequestId_);
      dsConnection_.rollbackTransaction();
      return -1;
    }
    // Built only now because it copies the request id that the lookup put into media.
    media.mediaAction_ = ingestionAction(media);
    // The commit is tried only after a successful insert, and a failure of either one leads to the
    // rollback.
    if (mediaActionDAO_.insert(media.mediaAction_, dsConnection_) < 0 ||
        dsConnection_.commitTransaction() != 0) {
      dsConnection_.rollbackTransaction();
      return -1;
    }
    return 0;
  }

  // Removes this process's action rows of the request.
  int closeMediaInsert(Media& media) const {
    // A single statement, so no transaction is opened. Finding no row to delete still counts as
    // success; only a negative result gives -1.
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::closeMediaInsert could not acquire connection");
      return -1;
    }
    media.mediaAction_ = ingestionAction(media);
    return mediaActionDAO_.deleteMediaAction(media.mediaAction_, dsConnection_) < 0 ? -1 : 0;
  }

  // All rows or none: a batch with a failed row is rolled back and gives -1, so the
  // caller keeps its files for the next store.
  int insertMediaFiles(const Media& media, std::vector<MediaFile>& files) const {
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::Insert.Could not acquire connection");
      return -1;
    }
    bool ok = dsConnection_.beginTransaction() == 0;
    // The loop goes on after a failure so that each bad file is logged. With three files of which
    // the second fails, the third is still tried, ok stays false, and the rollback removes the
    // first and third. An empty list commits nothing and returns 0.
    for (MediaFile& file : files) {
      // Written into the caller's objects, where it stays even if the batch is rolled back.
      file.mediaRequestId_ = media.mediaRequestId_;
      if (mediaFileDAO_.insert(file, dsConnection_) < 0) {
        ZEL_LOG_ERROR("Insert failed for %s", file.fileId_.c_str());
        ok = false;
      } else {
        ZEL_LOG_DEBUG("Insert succeeded for %s", file.fileId_.c_str());
      }
    }
    if (ok && dsConnection_.commitTransaction() == 0) {
      ZEL_LOG_DEBUG("Files Insert succeeded for %s", media.mediaRequestName_.c_str());
      return 0;
    }
    dsConnection_.rollbackTransaction();
    ZEL_LOG_ERROR("Files Insert failed for %s: no file recorded", media.mediaRequestName_.c_str());
    return -1;
  }

  // Reduces the lookup to 1 for found, 0 for absent and -1 for an error; a found request is left
  // in media.
  int findMedia(std::string name, Media& media) const {
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::findMediaFiles.Could not acquire connection");
      return -1;
    }
    const int found = mediaDAO_.findMedia(name, media, dsConnection_);
    if (found > 0) {
      ZEL_LOG_DEBUG("Media request %s successfully retrieved", name.c_str());
      return 1;
    }
    if (found == 0) {
      ZEL_LOG_DEBUG("no media request %s ", name.c_str());
      return 0;
    }
    ZEL_LOG_ERROR("An error occured when retrieving %s", name.c_str());
    return -1;
  }

  // Returns the number of files. A 0 may mean that the request does not exist or that it has no
  // files; only the debug messages tell them apart.
  int findMediaFiles(std::string name, Media& media, std::vector<MediaFile>& files) const {
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::findMediaFiles.Could not acquire connection");
      return -1;
    }
    // Goes to the DAO directly, since this class's own findMedia would acquire the connection a
    // second time.
    const int found = mediaDAO_.findMedia(name, media, dsConnection_);
    if (found == 0) {
      ZEL_LOG_DEBUG("media request %s not retrieved", name.c_str());
      return 0;
    }
    if (found < 0) {
      ZEL_LOG_ERROR("An error occured when retrieving %s", name.c_str());
      return found;
    }
    const int count = mediaFileDAO_.findMediaFiles(media.mediaRequestId_, files, dsConnection_);
    if (count > 0) {
      ZEL_LOG_DEBUG("Files of media request %s successfully retrieved", name.c_str());
      return count;
    }
    if (count == 0) {
      ZEL_LOG_DEBUG("No file retrieved for %s", name.c_str());
      return 0;
    }
    ZEL_LOG_ERROR("An error occured when retrieving %s files", name.c_str());
    return -1;
  }

  // Needs two statements, as the caller knows the request by name and the file rows are addressed
  // by request id. Returns the rows changed; 0 covers both an unknown request and a file that was
  // not suspended.
  int suspendFile(std::string name, std::string fileId) const {
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::suspendFile.Could not acquire connection");
      return -1;
    }
    Media media;
    const int found = findForUpdate(name, media);
    if (found <= 0) return found;
    const int rows = mediaFileDAO_.suspendFile(media.mediaRequestId_, fileId, dsConnection_);
    if (rows > 0) {
      ZEL_LOG_DEBUG("File with identifier %s of %s successfully suspended", fileId.c_str(),
                    name.c_str());
      return rows;
    }
    if (rows == 0) {
      ZEL_LOG_DEBUG("File with identifier %s not suspended", fileId.c_str());
      return 0;
    }
    ZEL_LOG_ERROR("An error occured when suspending %s", fileId.c_str());
    return -1;
  }

  // The counterpart of suspendFile, with the same lookup and the same meaning of the results; a
  // change to one usually belongs in the other.
  int restoreFile(std::string name, std::string fileId) const {
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::restoreFile.Could not acquire connection");
      return -1;
    }
    Media media;
    const int found = findForUpdate(name, media);
    if (found <= 0) return found;
    const int rows = mediaFileDAO_.restoreFile(media.mediaRequestId_, fileId, dsConnection_);
    if (rows > 0) {
      ZEL_LOG_DEBUG("File with identifier %s of %s successfully restored", fileId.c_str(),
                    name.c_str());
      return rows;
    }
    if (rows == 0) {
      ZEL_LOG_DEBUG("File with identifier %s not restored", fileId.c_str());
      return 0;
    }
    ZEL_LOG_ERROR("An error occured when restoring %s", fileId.c_str());
    return -1;
  }

  // Hands back the DAO's count as it is, including its own negative value, where the other
  // operations settle on -1 or pass on a failed lookup.
  int findAllMediaType(std::vector<MediaType>& types) const {
    Held held(dsConnection_);
    if (!held) {
      ZEL_LOG_ERROR("StorageService::findAllMediaType.Could not acquire connection");
      return -1;
    }
    const int count = mediaTypeDAO_.findAllMediaType(types, dsConnection_);
    if (count > 0) {
      ZEL_LOG_DEBUG("Media types successfully retrieved");
    } else if (count == 0) {
      ZEL_LOG_DEBUG("No Media type retrieved");
    } else {
      ZEL_LOG_ERROR("An error occured when retrieving media types");
    }
    return count;
  }

 private:
  // The pooled connection for one operation, given back on every path.
  class Held {
   public:
    // held_ remembers whether acquire succeeded, so the destructor never releases a connection
    // that was not obtained. Callers must test the object before running a statement.
    explicit Held(CONN& conn) : conn_(conn), held_(conn.acquire() == 0) {}
    ~Held() {
      if (held_) conn_.release();
    }
    // A copy would release the same connection twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return held_; }

   private:
    CONN& conn_;
    bool held_;
  };

  // Gives "db..media" for database "db": the empty middle part leaves the owner to the server's
  // default.
  std::string table(const char* base) const { return dsConnection_.getDbName() + ".." + base; }

  // Shared by the inserts and by closeMediaInsert, so that the row deleted is described by the
  // same values as the row written.
  static MediaAction ingestionAction(const Media& media) {
    return MediaAction(media.mediaRequestId_, dataAccessDef::NO_INIT_STRING_FIELD,
                       MEDIA_ACTION_DAO::INGESTION_ACTION);
  }

  // A new request, its action row and the counter step, inside the transaction that
  // insertMedia began.
  int createMedia(Media& media) const {
    // On failure media keeps the id obtained here, or -1, although the rollback has removed the
    // rows; callers must go by the return value.
    media.mediaRequestId_ = keyDAO_.getMediaId(dsConnection_);
    // The -1 test comes first, so no request is inserted without a valid key.
    bool ok = media.mediaRequestId_ != -1 && mediaDAO_.insert(media, dsConnection_) >= 0;
    if (ok) {
      media.mediaAction_ = ingestionAction(media);
      ok = mediaActionDAO_.insert(media.mediaAction_, dsConnection_) >= 0;
    }
    // A failed commit falls through to the rollback, just like a failed insert.
    if (ok && dsConnection_.commitTransaction() == 0) {
      ZEL_LOG_DEBUG("media creation and action insertion commited");
      return 0;
    }
    dsConnection_.rollbackTransaction();
    ZEL_LOG_ERROR("Rollback performed for media creation andaction insertion");
    return -1;
  }

  // Looks up and logs but leaves the decision to the caller: suspendFile and restoreFile return
  // its result unchanged when it is 0 or negative.
  int findForUpdate(const std::string& name, Media& media) const {
    const int found = mediaDAO_.findMedia(name, media, dsConnection_);
    if (found == 0) {
      ZEL_LOG_DEBUG("media request %s not retrieved", name.c_str());
    } else if (found < 0) {
      ZEL_LOG_ERROR("An error occured when retrieving %s", name.c_str());
    }
    return found;
  }

  // The operations are const; borrowing and giving back the pooled connection is not.
  mutable CONN dsConnection_;
  // The DAOs are given their table names once and the connection with each call, so they take part
  // in whatever transaction is open on it.
  MEDIA_DAO mediaDAO_;
  MEDIA_FILE_DAO mediaFileDAO_;
  MEDIA_ACTION_DAO mediaActionDAO_;
  MEDIA_TYPE_DAO mediaTypeDAO_;
  KEY_DAO keyDAO_;
};
