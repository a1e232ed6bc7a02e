# The HTTP client and the text-file encoding, added to fm_support.
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)

# libcurl is loaded by curl_lazy.cc on the first download, not at every program start; only its
# headers are used at build time.
target_sources(fm_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/encoding.cc
                                  ${CMAKE_CURRENT_LIST_DIR}/download.cc
                                  ${CMAKE_CURRENT_LIST_DIR}/curl_lazy.cc)
target_include_directories(fm_support PRIVATE ${CURL_INCLUDE_DIRS})
target_link_libraries(fm_support PRIVATE ${CMAKE_DL_LIBS})

flyermill_test(encoding_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cc LIBS fm_support)
flyermill_test(download_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_test.cc ${CMAKE_CURRENT_LIST_DIR}/download_test_server.cc
  LIBS fm_support Threads::Threads)
