# The brochure frame: brochure data reading and the template frame with its save steps. The
# panels are members of the frame, each with its own panel_<name>.cmake, included at the end.
target_sources(fm_render PRIVATE brochure_data.cc template_frame.cc)
target_link_libraries(fm_render PUBLIC fm_listing fm_support)

flyermill_test(brochure_data_test SOURCES brochure_data_test.cc LIBS fm_render)
flyermill_test(template_frame_test SOURCES template_frame_test.cc LIBS fm_render)
target_compile_definitions(template_frame_test PRIVATE
  FLYERMILL_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")

# End to end: the built program draws a sample brochure as a CGI process and behind lighttpd.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME frame_e2e COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/frame_e2e.py)
set_tests_properties(frame_e2e PROPERTIES TIMEOUT 300
  ENVIRONMENT "FLYERMILL_BIN=$<TARGET_FILE:flyermill>;FLYERMILL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
# Each panel brings its sources and tests in a panel_<name>.cmake of its own.
include(${CMAKE_CURRENT_SOURCE_DIR}/panel_pictures.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/panel_facts.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/panel_address.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/panel_network.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/panel_contact.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/panel_qr.cmake OPTIONAL)
