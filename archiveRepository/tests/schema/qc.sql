-- Lookup tables of the quality-control repository (test copy).
create table observation_context (
    context varchar(64) not null, instrument varchar(64) not null,
    mode varchar(64) not null, technique varchar(64) not null
)
go

create table param_key_mapping (
    param_name varchar(64) not null, context varchar(64) not null,
    key_name varchar(64) not null, show varchar(8) null,
    minVal varchar(32) null, maxVal varchar(32) null
)
go
