-- The archive's request tables: the data client files one row per request in
-- rt_requests and one per requested file in rt_reqfiles; the archive's request
-- handler delivers the files to the host and directory the request names. Request
-- numbers come from sp_get_key 'REQNUM' of this database.

create table rt_requests (
    reqnum        varchar(255) not null,
    userid        varchar(64)  not null,
    archive       varchar(8)   not null,
    req_date      datetime     not null,
    status        char(1)      not null,
    req_type      varchar(8)   not null,
    media         char(1)      not null,
    -- Delivery options of the request handler, six flag bytes.
    options       binary(6)    not null,
    -- host:directory the files are delivered to, with the login to use there.
    destination   varchar(255) not null,
    dest_user     varchar(64)  not null,
    -- Base64 of the delivery password: the request handler decodes it.
    dest_passwd   varchar(255) not null,
    completed     datetime     null,
    comment       varchar(255) null
)
go

create unique index rt_requests_reqnum on rt_requests (reqnum)
go

-- status 'F': the file is found (on an archive-server disk, diskname KEST, or in the
-- archive's file table); 'N': found nowhere.
create table rt_reqfiles (
    reqnum        varchar(255) not null,
    dataset_name  varchar(255) not null,
    fname         varchar(255) not null,
    status        char(1)      not null,
    fsize         float        null,
    diskname      varchar(32)  null,
    dirsectoff    int          null,
    tapenum       varchar(32)  null
)
go

create index rt_reqfiles_reqnum on rt_reqfiles (reqnum)
go

-- The archive's own file table of the QEV archive: where each frame file lies.
create table odfiles_QEV (
    fileid        varchar(255) not null,
    fname         varchar(255) not null,
    fsize         float        null,
    diskname      varchar(32)  null,
    dirsectoff    int          null
)
go

create index odfiles_QEV_fileid on odfiles_QEV (fileid)
go
