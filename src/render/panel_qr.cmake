# The QR code panel of both layouts, with its built-in encoder.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
target_sources(fm_render PRIVATE panel_qr.cc)
target_link_libraries(fm_render PRIVATE PkgConfig::QRENCODE)

# The tests run a chart service on 127.0.0.1 and the real converter from the build.
flyermill_test(panel_qr_test
  SOURCES panel_qr_test.cc ${PROJECT_SOURCE_DIR}/src/support/download_test_server.cc
  LIBS fm_render fm_db_testing PkgConfig::QRENCODE PNG::PNG Threads::Threads)
target_compile_definitions(panel_qr_test PRIVATE PNG2BMP_PATH="$<TARGET_FILE:png2bmp>")
add_dependencies(panel_qr_test png2bmp)
