-- The media request tables: the packer creates requests, their files and its action
-- rows; the media tools add files, build, prepare and clean up units. Both sides
-- read and write the same rows. Status and action codes are single letters; a code
-- of one blank is stored as an empty text and compares equal to ' '.

-- Request identifiers: the packer increments keyValue of keyName "mediaId".
create table keys (
    keyName   varchar(30) not null,
    keyValue  int         not null
)
go

create unique index keys_name on keys (keyName)
go

insert into keys values ('mediaId', 0)
go

-- One media request: a package of the packer (USER) or an archive request (ARCH).
create table media (
    media_request_id    int          not null,
    media_request_name  varchar(128) not null,
    source_id           varchar(32)  null,
    date_requested      datetime     null,
    date_completed      datetime     null,
    media_request_type  varchar(5)   null,
    media_type          varchar(10)  null,
    num_copies          int          null,
    -- printf format with one integer conversion that names the request's units.
    unit_name_format    varchar(32)  null,
    status              char(1)      null,
    -- Node on which the packer builds the package.
    host                varchar(64)  null
)
go

create index media_id on media (media_request_id)
go

create index media_name on media (media_request_name)
go

-- One file of a request; media_unit_name is null while the file is in no unit.
create table media_files (
    file_id           varchar(255) not null,
    filename          varchar(255) not null,
    media_request_id  int          not null,
    media_unit_name   varchar(32)  null,
    date_notified     datetime     null,
    source_id         varchar(32)  null,
    compression_flag  char(1)      null,
    -- Bytes.
    filesize          int          null,
    uncomp_filesize   int          null,
    status            char(1)      null
)
go

-- The tools address a file by request and name.
create index media_files_name on media_files (media_request_id, filename)
go

create index media_files_unit on media_files (media_request_id, media_unit_name)
go

-- Work in progress on a request: one row per running process (process_id), so a
-- process removes only its own rows.
create table media_actions (
    media_request_id  int         not null,
    media_unit_name   varchar(32) null,
    action            varchar(2)  not null,
    time              datetime    null,
    process_id        int         null
)
go

create index media_actions_request on media_actions (media_request_id)
go

-- Media types: sizes in blocks of block_size bytes plus fixed overheads; max_size
-- and split_size in kilobytes; threshold in percent of max_size.
create table mediaTypes (
    media_type     varchar(10)  not null,
    block_size     int          null,
    file_overhead  int          null,
    dir_overhead   int          null,
    max_size       int          null,
    split_size     int          null,
    threshold      float        null,
    description    varchar(255) null
)
go

create unique index mediaTypes_type on mediaTypes (media_type)
go

-- One medium's worth of a request.
create table media_units (
    media_request_id  int         not null,
    media_unit_name   varchar(32) not null,
    status            char(1)     null,
    copies_written    int         null,
    date_completed    datetime    null,
    -- Kilobytes.
    total_size        int         null,
    uncomp_size       int         null
)
go

create unique index media_units_name on media_units (media_request_id, media_unit_name)
go

-- Option words per request and tool, in the syntax of that tool's command line.
create table media_options (
    media_request_id  int          not null,
    process_name      varchar(255) not null,
    options           varchar(255) null
)
go

create unique index media_options_key on media_options (media_request_id, process_name)
go

-- Media data stage bookings: a directory prepares one unit at a time.
create table media_stages (
    directory         varchar(32) not null,
    media_request_id  int         not null,
    media_unit_name   varchar(32) not null
)
go

create unique index media_stages_directory on media_stages (directory)
go

-- Writing devices.
create table devices (
    device_name       varchar(32)  not null,
    device_driver     varchar(32)  null,
    device_info       varchar(223) null,
    media_type        varchar(10)  null,
    read_speed        int          null,
    write_speed       int          null,
    online            bit          default 0 not null,
    in_use            bit          default 0 not null,
    process_id        int          null,
    process_name      varchar(255) null,
    media_request_id  int          null,
    media_unit_name   varchar(32)  null,
    time_stamp        datetime     null
)
go

create unique index devices_name on devices (device_name)
go

-- Texts of the status codes, per table ("media_files", "media_units").
create table status_texts (
    table_name   varchar(30)  not null,
    status       char(1)      not null,
    description  varchar(255) not null
)
go

create unique index status_texts_code on status_texts (table_name, status)
go

insert into status_texts values ('media_files', ' ', 'not present in the stage')
go
insert into status_texts values ('media_files', 'R', 'registered')
go
insert into status_texts values ('media_files', 'U', 'unavailable')
go
insert into status_texts values ('media_files', 'E', 'error')
go
insert into status_texts values ('media_files', 'S', 'suspended')
go
insert into status_texts values ('media_files', 'D', 'done')
go
insert into status_texts values ('media_units', ' ', 'being built')
go
insert into status_texts values ('media_units', 'Q', 'queued')
go
insert into status_texts values ('media_units', 'P', 'prepared')
go
insert into status_texts values ('media_units', 'W', 'written')
go
insert into status_texts values ('media_units', 'C', 'cleaned up')
go
insert into status_texts values ('media_units', 'D', 'cleaned up, done')
go

-- Magnetic archive disks and the file copies on them: the media and volume tools
-- write them, the frame ingestion adds a row per ingested frame, the packer finds a
-- frame's valid copy (status 'C') on a mounted disk (mounted 'Y').
create table mds (
    diskname     varchar(32)  not null,
    -- Host name, a colon and the absolute path of the disk's directory.
    mount_point  varchar(288) null,
    mounted      char(1)      null
)
go

create unique index mds_name on mds (diskname)
go

create table mdfiles (
    -- Path below the disk's directory, without a leading "/".
    fname         varchar(255) not null,
    file_id       varchar(255) not null,
    diskname      varchar(32)  not null,
    -- Bytes.
    fsize         int          null,
    uncomp_fsize  int          null,
    status        char(1)      null,
    compression   char(1)      null,
    format        char(1)      null
)
go

create unique index mdfiles_copy on mdfiles (file_id, diskname)
go

-- ---------------------------------------------------------------------------
-- Archive directory: removable volumes (CD, DVD, MD cartridges) and their files,
-- written by the volume tools through libcaddis. crc is the volume's unsigned
-- 32-bit CRC (numeric(10,0) so that every value fits); a file row's crc names the
-- volume holding it. The magnetic-disk tables mds and mdfiles above gain the
-- archive a disk belongs to (null: the configured default archive).
create table mfsvolumes (
    archive        varchar(6)   not null,
    volume_name    varchar(32)  not null,
    creation_date  datetime     not null,
    ingest_date    datetime     null,
    -- Where the volume is mounted now; null when it is not.
    hostname       varchar(32)  null,
    mount_point    varchar(288) null,
    nfiles         int          null,
    -- Sum of the files' sizes in KiB, each rounded up.
    nkbytes        int          null,
    type           varchar(10)  not null,
    format         varchar(10)  null,
    class          char(1)      null,
    verify_date    datetime     null,
    crc            numeric(10,0) not null
)
go

create unique index mfsvolumes_crc on mfsvolumes (crc)
go

create index mfsvolumes_name on mfsvolumes (volume_name)
go

create table mfsfiles (
    crc            numeric(10,0) not null,
    archive        varchar(6)   not null,
    file_id        varchar(255) not null,
    -- Path below the mount point, beginning with "/".
    fname          varchar(255) not null,
    fsize          int          null,
    -- -1 when it could not be determined.
    uncomp_fsize   int          null,
    compression    char(1)      null,
    format         char(1)      null,
    status         char(1)      null
)
go

create index mfsfiles_crc on mfsfiles (crc, fname)
go

alter table mds add archive varchar(6) null
go
