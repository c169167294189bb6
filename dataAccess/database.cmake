# The database half of libKarvo: the connection pool and service connection, the
# replication queue and archive file tables, the observing-conditions lookups, and
# the replication agents' database service (ReplicationAgentService.h, header only).
if(NOT TARGET varrow)
  message(FATAL_ERROR "dataAccess/ needs libvarrow: add sybconn to ZEL_DIRS")
endif()
if(NOT TARGET quor)
  message(FATAL_ERROR "dataAccess/ needs libquor: add crypt to ZEL_DIRS")
endif()
if(NOT TARGET PkgConfig::ACE)
  pkg_check_modules(ACE REQUIRED IMPORTED_TARGET GLOBAL ACE)
endif()

target_sources(Karvo PRIVATE
  ARSystemService.cpp
  AmbientService.cpp
  ConnectionPool.cpp
  ConnectionPoolReaper.cpp
  ConstraintSet.cpp
  ConstraintSetDAOSyb.cpp
  DaoSupport.cpp
  KestFile.cpp
  KestFileDAOSyb.cpp
  KestFilesSafeDAOSyb.cpp
  ObRep2Service.cpp
  ReplicationRequest.cpp
  ReplicationRequestDAOSyb.cpp
  Seeing.cpp
  SeeingDAOSyb.cpp
  SelectListMap.cpp
  ServiceConnectionStub.cpp
  ServiceConnectionSyb.cpp
  SimpleErrorHandler.cpp
  Velc2NightObsDAOSyb.cpp)
target_link_libraries(Karvo PUBLIC varrow quor TolmarUtil PkgConfig::ACE Threads::Threads)

add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/tests/database)
