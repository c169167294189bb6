-- The observations database.

-- ---------------------------------------------------------------------------------
-- Processing journal of the on-line archive: one row per file and task, written by
-- the server and its clients when they run with the journal option, read by nothing
-- in the system. A second write for the same file and task updates the row.
-- file_id and task_name are varchar so that the pair can carry the unique index.
create table vems_log (
    file_id        varchar(255) not null,
    creation_date  datetime     not null,
    file_type      int          not null,
    task_name      varchar(255) not null,
    task_type      int          not null,
    ctrl_mask      int          not null,
    status         char(1)      not null,
    info           text         null,
    error_msg      text         null
)
go

create unique index vems_log_file_task on vems_log (file_id, task_name)
go
-- End of the processing journal.
-- ---------------------------------------------------------------------------------

-- ---------------------------------------------------------------------------------
-- Raw frames of the archive: one row per FITS frame, written by the frame ingestion,
-- read by the packer and by the media queueing tool's summary files. dp_id is the
-- data product id, which is also the frame's archive file id. ra and dec are in
-- milliarcseconds; -2147483648 stands for a coordinate that was not read.
create table data_products (
    dp_id            varchar(45)  not null,
    ob_id            int          null,
    tel_id           varchar(30)  null,
    ins_id           varchar(30)  null,
    prog_id          varchar(20)  null,
    dp_cat           varchar(30)  null,
    dp_type          varchar(30)  null,
    dp_tech          varchar(30)  null,
    light_path       varchar(255) null,
    det_dit          float        null,
    det_ndit         int          null,
    det_chop_cycles  int          null,
    mjd_obs          float        null,
    exp_start        datetime     null,
    rel_date         datetime     null,
    exptime          float        null,
    tpl_seqno        int          null,
    tpl_expno        int          null,
    det_expid        int          null,
    det_id           varchar(30)  null,
    ra               int          not null,
    dec              int          not null,
    object           varchar(64)  null,
    ins_mode         varchar(40)  null,
    obs_name         varchar(70)  null,
    naxis1           int          null,
    naxis2           int          null,
    tel_airm_start   float        null,
    det_chip1id      varchar(30)  null,
    origfile         varchar(128) null,
    filter_path      varchar(255) null,
    gris_path        varchar(255) null,
    grat_path        varchar(255) null,
    slit_path        varchar(255) null
)
go

-- A second insert of the same frame fails as a duplicate.
create unique index data_products_id on data_products (dp_id)
go
-- End of the raw frames.
-- ---------------------------------------------------------------------------------

-- ---------------------------------------------------------------------------------
-- Headers of the raw frames: one row per header unit (ext_id 0 the primary), the
-- header text (80-character cards up to and including END) zlib-compressed. Written
-- by the frame ingestion, read by the data client, which inflates them into header
-- files.
create table dp_headers (
    dp_id     varchar(45)  not null,
    ext_id    int          not null,
    hdr_data  image        null
)
go

create unique index dp_headers_id on dp_headers (dp_id, ext_id)
go

-- Files of the on-line archive that are neither frames nor ambient parameter files
-- (operations logs and the rest): oth_id is the night directory, "/" and the file
-- name; creation_date the file's modification time.
create table dp_others (
    oth_id         varchar(255) not null,
    creation_date  datetime     null
)
go

create unique index dp_others_id on dp_others (oth_id)
go

-- Selected primary-header keywords of the raw frames, one row per keyword; type is
-- S(tring), D(ouble), I(nteger), L(ogical) or U (anything else). The patterns that
-- select them are the obs_columns rows of the description named "dp_keywords".
create table dp_keywords (
    dp_id    varchar(45)  not null,
    keyword  varchar(72)  not null,
    comment  varchar(80)  null,
    value    varchar(80)  null,
    type     char(1)      null
)
go

create unique index dp_keywords_id on dp_keywords (dp_id, keyword)
go

-- Descriptions of the instrument tables: each table of obs_tables takes the frames
-- whose INSTRUME is instrume; each obs_columns row names a column of table tname, its
-- database type name and the header keyword that feeds it (for "dp_keywords": a
-- POSIX extended pattern over the keyword names). Read once by the frame ingestion at
-- its start.
create table obs_tables (
    name      varchar(64)  not null,
    instrume  varchar(30)  null
)
go

create unique index obs_tables_name on obs_tables (name, instrume)
go

create table obs_columns (
    tname    varchar(64)  not null,
    name     varchar(64)  not null,
    type     varchar(30)  null,
    keyword  varchar(72)  null
)
go
-- End of the frame ingestion's tables.
-- ---------------------------------------------------------------------------------

-- ---------------------------------------------------------------------------------
-- Renaming schema of the renaming subscriber (read when it runs with -rename -1):
-- schema_id 1 names frames by the prefix schema_string with a counter, 2 by the
-- value of the header keyword schema_string. Only the first row is read.
create table rename_schema (
    schema_id      int   not null,
    schema_string  text  null
)
go
-- End of the renaming schema.
-- ---------------------------------------------------------------------------------
