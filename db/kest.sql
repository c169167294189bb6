-- The archive server's file table: one row per stored copy of an archived file.
-- The replication agents add a row for each further copy they make (Database/
-- KestFilesTable = kest..kest_files); the data client reads it.

create table kest_files (
    file_id                 varchar(64)  not null,
    file_name               varchar(255) null,
    file_version            int          default 0 not null,
    disk_id                 varchar(32)  not null,
    format                  varchar(16)  null,
    -- Bytes; float because files outgrow a 32-bit integer.
    file_size               float        null,
    uncompressed_file_size  float        null,
    compression             varchar(16)  null,
    ingestion_date          datetime     null,
    ignore                  int          default 0 null,
    checksum                varchar(64)  null,
    checksum_plugin         varchar(32)  null,
    -- Status flags; the first character is the copy's state ('0': valid).
    file_status             varchar(16)  null,
    creation_date           datetime     null
)
go

-- One row per copy of a file version on a volume.
create unique index kest_files_copy on kest_files (file_id, file_version, disk_id)
go

-- The archive server's volumes and the host that last served each; the archive
-- server's stand-in keeps them beside kest_files and the data client joins them.
create table kest_disks (
    disk_id       varchar(32) not null,
    last_host_id  varchar(32) null
)
go

create table kest_hosts (
    host_id  varchar(32)  not null,
    domain   varchar(128) null
)
go
