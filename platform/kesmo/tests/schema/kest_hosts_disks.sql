-- Test-only: the archive server's disk and host tables, which the stand-in archive
-- server writes beside kest..kest_files and the data client joins.
create table kest..kest_disks (
    disk_id       varchar(32) not null,
    last_host_id  varchar(32) null
)
go

create table kest..kest_hosts (
    host_id  varchar(32)  not null,
    domain   varchar(128) null
)
go
