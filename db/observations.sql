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
