// Records, selectors and codes of the media archive library: media requests,
// units, files, media types, options, media data stages and devices. Texts are
// terminated arrays (one character less usable); times are Unix seconds.
#pragma once

#include <ctime>
#include <sys/types.h>

struct AM_MEDIA {
  time_t ammDateCompleted;
  time_t ammDateRequested;
  int ammMediaRequestId;
  char ammMediaRequestName[129];
  char ammMediaRequestType[6];  // "ARCH" or "USER"
  char ammMediaType[11];
  int ammNumCopies;
  char ammUnitNameFormat[33];  // printf format with one integer conversion
  char ammSourceId[33];        // empty for requests without a source
  char ammStatus;
};

struct AM_UNIT {
  int amuCopiesWritten;
  time_t amuDateCompleted;
  int amuMediaRequestId;
  char amuMediaUnitName[33];
  char amuStatus;
  int amuTotalSize;  // kilobytes
  int amuUncompSize;
};

struct AM_FILE {
  char amfCompressionFlag;
  time_t amfDateNotified;
  time_t amfDayNotified;  // the day of notification, for ordering by date and size
  char amfFileId[256];
  int amfFileSize;        // bytes
  char amfFilename[256];  // relative to the request's stage directory
  int amfMediaRequestId;
  char amfMediaUnitName[33];  // empty when the file is in no unit
  char amfSourceId[33];
  char amfStatus;
  int amfUncompFileSize;  // bytes
};

struct AM_MED_TYPE {
  int amtBlockSize;    // bytes per block
  int amtDirOverh;     // blocks per directory
  int amtFileOverh;    // blocks per file beyond its data
  int amtMaxSize;      // kilobytes of one medium
  int amtSplitSize;    // kilobytes
  float amtThreshold;  // percent
  char amtTypeName[11];
};

struct AM_MEDIA_OPTIONS {
  int amoMediaRequestId;
  char amoProcessName[256];
  char amoOptions[256];
};

struct AM_MSTAGE {
  char amsDirectory[33];
  int amsMediaRequestId;
  char amsMediaUnitName[33];
};

struct AM_DEVICE {
  char amdDeviceName[33];
  char amdDeviceDriver[33];
  char amdDeviceInfo[224];
  char amdType[11];
  int amdRSpeed;
  int amdWSpeed;
  bool amdOnline;
  bool amdInUse;
  pid_t amdProcessId;
  char amdProcessName[256];
  int amdMediaRequestId;
  char amdMediaUnitName[33];
  time_t amdTimeStamp;
};

enum AM_MG {
  AM_MG_ALL = 0,
  AM_MG_MEDIA_REQUEST_ID = 1,
  AM_MG_NOTIFIABLE = 2,
  AM_MG_NEXT = 3,
  AM_MG_MEDIA_REQUEST_NAME = 4,
  AM_MG_SOURCE_ID = 5,
  AM_MG_STATUS = 6,
  AM_MG_REUSE = 7
};

enum AM_UG {
  AM_UG_MEDIA_REQUEST_ID_LAST = 0,
  AM_UG_MEDIA_REQUEST_ID_NAME = 1,
  AM_UG_MEDIA_REQUEST_ID = 2,
  AM_UG_MEDIA_UNIT_NAME = 3,
  AM_UG_NEXT = 4,
  AM_UG_NOTIFIABLE = 5,
  AM_UG_STATUS_AFTER_NAME = 6,
  AM_UG_STATUS = 7
};

enum AM_FG {
  AM_FG_FILE_ID = 0,
  AM_FG_FNAME = 1,
  AM_FG_MEDIA_FILE = 2,
  AM_FG_MEDIA_ID_FNAME = 3,
  AM_FG_MEDIA_REQUEST_ID = 4,
  AM_FG_MEDIA_UNIT_ID = 5,
  AM_FG_MEDIA_UNIT = 6,
  AM_FG_NEXT = 7,
  AM_FG_QUEUEABLE = 8,
  AM_FG_RETRIEVABLE = 9,
  AM_FG_SOURCE_ID = 10,
  AM_FG_STATUS = 11,
  AM_FG_UNIT_FNAME = 12,
  AM_FG_UNWRITTEN = 13,
  AM_FG_UNIQUE = 14
};

enum AM_FU {
  AM_FU_COMPLETE_ARCH = 0,
  AM_FU_COMPLETE_USER = 1,
  AM_FU_MEDIA_Q_ROLLBACK = 2,
  AM_FU_WRITTEN = 3
};

enum AM_TG { AM_TG_ALL = 0, AM_TG_NEXT = 1, AM_TG_TYPE = 2 };

enum AM_SG { AM_SG_ALL = 0, AM_SG_DIRECTORY = 1, AM_SG_NEXT = 2, AM_SG_REQUEST_ID_NAME = 3 };

enum AM_DG { AM_DG_ALL = 0, AM_DG_NAME = 1, AM_DG_NAME_TYPE = 2, AM_DG_NEXT = 3, AM_DG_TYPE = 4 };

enum AM_ST { AM_ST_PREP = 0, AM_ST_WRITE = 1 };

// Status codes.
constexpr char AM_REQ_INCOMPLETE = 'I';
constexpr char AM_REQ_DONE = 'D';

constexpr char AM_UNIT_BUILDING = ' ';
constexpr char AM_UNIT_QUEUED = 'Q';
constexpr char AM_UNIT_PREPARED = 'P';
constexpr char AM_UNIT_WRITTEN = 'W';
constexpr char AM_UNIT_CLEANED_SOURCE = 'C';
constexpr char AM_UNIT_CLEANED = 'D';

constexpr char AM_FILE_ABSENT = ' ';
constexpr char AM_FILE_REGISTERED = 'R';
constexpr char AM_FILE_UNAVAILABLE = 'U';
constexpr char AM_FILE_ERROR = 'E';
constexpr char AM_FILE_SUSPENDED = 'S';
constexpr char AM_FILE_DONE = 'D';

// Where a request's files lie: stage root, request id, request name, file name.
#define AM_FILE_PATH_FORMAT "%s/%d.%s/%s"
