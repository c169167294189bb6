-- The observation-block repository, as far as the quality-control tool reads it: the
-- observing constraints of each block.

create table constraint_sets (
    cs_id             int          not null,
    user_id           int          null,
    item_name         varchar(64)  null,
    item_description  varchar(255) null,
    seeing            float        null,
    sky_transparency  varchar(32)  null,
    airmass           float        null,
    fli               float        null,
    moon_distance     int          null,
    local_storage_id  varchar(64)  null,
    strehl_ratio      float        null,
    baseline_id       int          null
)
go

create unique index constraint_sets_id on constraint_sets (cs_id)
go

-- Each observation block names its constraint set.
create table obs_blocks (
    ob_id             int          not null,
    cs_id             int          null,
    item_name         varchar(64)  null
)
go

create index obs_blocks_id on obs_blocks (ob_id)
go
