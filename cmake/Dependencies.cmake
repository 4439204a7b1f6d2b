# Libraries from Debian's packages (scripts/packages.txt installs them). Each is looked up once here; folders link
# the imported targets they need.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
if(HELMWARD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(HELMWARD_BENCH)
  find_package(benchmark REQUIRED)
endif()
