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
# Drawing: Cairo for shapes and images, Pango with fontconfig for text.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(PANGOFT2 REQUIRED IMPORTED_TARGET pangoft2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
