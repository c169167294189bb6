-- The replication queue: one row per requested replication of an archive file.
-- The scheduler inserts rows in status 0 (Scheduled); the replication agents move
-- them through their statuses and delete them once reported. Programs name the
-- table in their configuration (RepQTable, DBTableName): replication..replication_requests.

create table replication_requests (
    file_id           varchar(64)   not null,
    file_version      int           null,
    disk_id           varchar(32)   null,
    submitter_id      varchar(32)   null,
    -- No writer sets it, and every read sorts by it.
    submission_time   datetime      default getdate() not null,
    priority          int           null,
    status_id         int           not null,
    last_update_time  datetime      null,
    -- Agents store the reason of a failure here, archive-server and tape texts included.
    message           varchar(1024) null
)
go

-- The agents poll by status; updates and deletions go by file id. A file may be
-- requested more than once, so neither index is unique. The file index carries the
-- status too: a claim (file id and status Scheduled) would otherwise be planned on
-- the status index and walk every Scheduled row, a cost that grows with the queue.
create index replication_requests_status on replication_requests (status_id, submission_time)
go

create index replication_requests_file on replication_requests (file_id, status_id)
go
