# The format list, file reading and writing, metafile checks, picture
# dispatch and the BMP writer.
i2v_gtest(pictures_files_test
  ${CMAKE_CURRENT_LIST_DIR}/formats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metafile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp
)

# The BMP writer's files are read back with Qt's decoder, which shares no
# code with the writer. Qt is required: without it the writer would go
# untested, and configuring must say so rather than drop the test.
find_package(Qt6 REQUIRED COMPONENTS Gui)
i2v_gtest(bmp_writer_test ${CMAKE_CURRENT_LIST_DIR}/bmp_writer_test.cpp)
target_link_libraries(bmp_writer_test PRIVATE Qt6::Gui)
i2v_gtest(png_writer_test ${CMAKE_CURRENT_LIST_DIR}/png_writer_test.cpp)
target_link_libraries(png_writer_test PRIVATE Qt6::Gui)

i2v_gtest(picture_test ${CMAKE_CURRENT_LIST_DIR}/picture_test.cpp)

# The pixel limit across the raster formats, with bitmaps and icons built in
# code (the helpers include libpng's header) and PNG files edited with zlib.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
i2v_gtest(picture_limits_test ${CMAKE_CURRENT_LIST_DIR}/picture_limits_test.cpp)
target_link_libraries(picture_limits_test PRIVATE PNG::PNG ZLIB::ZLIB)
