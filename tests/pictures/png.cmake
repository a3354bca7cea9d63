# The PNG reader: the corpora driven by the manifest, patched faults, pixels.
find_package(ZLIB REQUIRED)
i2v_gtest(png_reader_test
  ${CMAKE_CURRENT_LIST_DIR}/png_suite_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_pixels_test.cpp
)
target_link_libraries(png_reader_test PRIVATE ZLIB::ZLIB)
