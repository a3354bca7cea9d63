# The JPEG, GIF and WebP readers, on the pictures of tests/data/photos.
find_package(ZLIB REQUIRED)
i2v_gtest(photo_reader_test
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webp_reader_test.cpp
)
target_link_libraries(photo_reader_test PRIVATE ZLIB::ZLIB)
