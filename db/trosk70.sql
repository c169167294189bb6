-- The observation schedule: the observing mode of each observing programme. The data
-- client looks up the mode of a frame's programme here ('v' is the mode its service
-- selection leaves out).

create table sched_rep (
    progid    varchar(32)  not null,
    obs_mode  char(1)      null
)
go

create index sched_rep_progid on sched_rep (progid)
go
