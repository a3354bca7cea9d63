# The format list, file reading and writing, metafile checks, picture
# dispatch and the BMP writer.
i2v_gtest(pictures_files_test
  ${CMAKE_CURRENT_LIST_DIR}/formats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metafile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp
)
target_compile_definitions(pictures_files_test PRIVATE
  I2V_WINDOWS_INSTALLER="${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")
# Links kept by name, pipes by descriptor, full disks, size limits: Linux's;
# drive letters, sharing and the system's messages: Windows'.
if(WIN32)
  target_sources(pictures_files_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_io_windows_test.cpp)
else()
  target_sources(pictures_files_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_io_linux_test.cpp)
endif()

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
