# The HTTP client and the text-file encoding, added to fm_support.
find_package(CURL REQUIRED)

target_sources(fm_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/encoding.cc)
target_link_libraries(fm_support PRIVATE CURL::libcurl)

flyermill_test(encoding_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cc LIBS fm_support)
