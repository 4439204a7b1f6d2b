# Libraries from Debian's packages (scripts/packages.txt installs them). Each is looked up once here; folders link
# the imported targets they need.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# The history recorder replaces a row with UPDATE ... RETURNING (traffic/HistoryDb.cpp), which SQLite has had since
# 3.35: an older one is refused here, where it would otherwise fail every replaced row.
set(HELMWARD_SQLITE_VERSION 3.35)
find_package(SQLite3 ${HELMWARD_SQLITE_VERSION} QUIET)
if(NOT SQLite3_FOUND)
  if(SQLite3_VERSION)
    message(FATAL_ERROR "SQLite ${SQLite3_VERSION} was found (${SQLite3_INCLUDE_DIR}); Helmward needs SQLite "
      "${HELMWARD_SQLITE_VERSION} or newer, as its history recorder replaces rows with UPDATE ... RETURNING. Install "
      "a newer libsqlite3-dev (Debian 12 has 3.40), or name one with -DSQLite3_INCLUDE_DIR=<folder of sqlite3.h> "
      "-DSQLite3_LIBRARY=<path of libsqlite3.so>.")
  endif()
  # Not found at all: the lookup's own message names what is missing.
  find_package(SQLite3 ${HELMWARD_SQLITE_VERSION} REQUIRED)
endif()
find_package(nlohmann_json 3 REQUIRED)
# LZ4 block decompression of the AIS server's target batches.
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# XXH32 of the stored cloud file list and XXH64 of downloaded cloud files.
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
if(HELMWARD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Independent geodesy reference for the projection and rhumb-line tests (test only).
  pkg_check_modules(GeographicLib REQUIRED IMPORTED_TARGET geographiclib)
endif()
if(HELMWARD_BENCH)
  find_package(benchmark REQUIRED)
  # Reference Mercator implementation the projection benchmarks run beside (bench only).
  find_package(PROJ CONFIG REQUIRED)
endif()
# Drawing: Cairo for shapes and images, Pango with fontconfig for text.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(PANGOFT2 REQUIRED IMPORTED_TARGET pangoft2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Windows, input, timers and the clipboard: SDL2 (platform/ only).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# HTTP response parsing (libhttp-parser-dev ships no pkg-config file).
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
add_library(HttpParser::HttpParser UNKNOWN IMPORTED)
set_target_properties(HttpParser::HttpParser PROPERTIES
  IMPORTED_LOCATION ${HTTP_PARSER_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${HTTP_PARSER_INCLUDE_DIR})
# GDAL's S-57 driver, read by the cell compiler in tools/ (never linked into the program).
find_package(GDAL CONFIG QUIET)
if(NOT TARGET GDAL::GDAL)
  find_package(GDAL REQUIRED)
endif()
