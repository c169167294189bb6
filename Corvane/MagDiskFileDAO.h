// The valid copy (status 'C') of a file on a mounted disk (mounted 'Y').
#pragma once

#include <map>
#include <string>

#include "CorvaneDaoSupport.h"
#include "MagDiskFile.h"
#include "ZelLog.h"

// Finds where a file can be fetched from by joining the file table to the disk table on the disk
// name. The caller sets fileId_ in the record; the query result then supplies the path, sizes,
// disk name and mount point that CorvaneCopy::copyFile builds its source from. The object holds
// just the two table names, and the connection comes with the call.
template <class CONN>
class MagDiskFileDAO {
 public:
  // The prefixes f. and m. are the table aliases set in the query, and the full strings are also
  // the keys for looking up result columns.
  static constexpr const char* MDF_FILE_ID_FIELD = "f.file_id";
  static constexpr const char* MDF_STATUS_FIELD = "f.status";
  static constexpr const char* MDF_DISK_NAME_FIELD = "f.diskname";
  static constexpr const char* MDF_FILE_NAME_FIELD = "f.fname";
  static constexpr const char* MDF_SIZE_FIELD = "f.fsize";
  static constexpr const char* MDF_UNCOMP_SIZE_FIELD = "f.uncomp_fsize";
  static constexpr const char* MDS_DISK_NAME_FIELD = "m.diskname";
  static constexpr const char* MDS_MOUNTED_FIELD = "m.mounted";
  static constexpr const char* MDS_MOUNT_POINT_FIELD = "m.mount_point";

  MagDiskFileDAO(std::string mdFilesTable, std::string mdsTable)
      : mdFilesTable_(std::move(mdFilesTable)), mdsTable_(std::move(mdsTable)) {}

  // 0 with the record filled from the last row read; -1 (record untouched) when
  // there is none.
  int32_t findFileLocation(MagDiskFile& file, const CONN& conn) const {
    using namespace corvaneDao;
    const std::string sql = std::string("select ") + MDF_FILE_NAME_FIELD + ", " + MDF_SIZE_FIELD +
                            ", " + MDF_UNCOMP_SIZE_FIELD + ", " + MDS_DISK_NAME_FIELD + ", " +
                            MDS_MOUNT_POINT_FIELD + " from " + mdsTable_ + " m, " + mdFilesTable_ +
                            " f where " + MDF_FILE_ID_FIELD + " = " + sqlText(file.fileId_) +
                            " and " + MDF_STATUS_FIELD + " = 'C' and " + MDS_MOUNTED_FIELD +
                            " = 'Y' and " + MDF_DISK_NAME_FIELD + " = " + MDS_DISK_NAME_FIELD;
    SybaseResultSet rs;
    std::map<std::string, int> columns;
    bool found = false;
    // A failed statement and an empty result both end in the same -1 below.
    if (conn.executeSelect(sql, rs, columns) == 0 && rs.hasResultSet()) {
      // The query asks for no order, so with several valid copies the database decides which row
      // comes last and wins.
      while (rs.next()) {
        found = true;
        file.fname_ = text(rs, columnOf(columns, MDF_FILE_NAME_FIELD));
        file.fsize_ = static_cast<int32_t>(number(rs, columnOf(columns, MDF_SIZE_FIELD)));
        file.uncompFSize_ =
            static_cast<int32_t>(number(rs, columnOf(columns, MDF_UNCOMP_SIZE_FIELD)));
        // The name goes into magDisk_, where copyFile looks for the host; the record's own
        // diskName_ is not changed.
        file.magDisk_.diskName_ = text(rs, columnOf(columns, MDS_DISK_NAME_FIELD));
        file.magDisk_.mountPoint_ = text(rs, columnOf(columns, MDS_MOUNT_POINT_FIELD));
        // copyFile sets this path only when it is empty, so an old value left here would be used
        // instead of the new location.
        file.sourceFname_.clear();
      }
    }
    if (!found) {
      ZEL_LOG_ERROR("Could not retrieve any file location");
      return -1;
    }
    return 0;
  }

 private:
  std::string mdFilesTable_;
  std::string mdsTable_;
};
