# The HTTP client and the text-file encoding, added to fm_support.
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)

target_sources(fm_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/encoding.cc
                                  ${CMAKE_CURRENT_LIST_DIR}/download.cc)
target_link_libraries(fm_support PRIVATE CURL::libcurl)

flyermill_test(encoding_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cc LIBS fm_support)
flyermill_test(download_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_test.cc ${CMAKE_CURRENT_LIST_DIR}/download_test_server.cc
  LIBS fm_support Threads::Threads)
