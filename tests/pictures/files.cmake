# The format list, file reading and writing, metafile checks, picture
# dispatch and the BMP writer.
i2v_gtest(pictures_files_test
  ${CMAKE_CURRENT_LIST_DIR}/formats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metafile_test.cpp
)

# The BMP writer's files are read back with Qt's decoder, which shares no
# code with the writer.
find_package(Qt6 COMPONENTS Gui QUIET)
if(Qt6Gui_FOUND)
  i2v_gtest(bmp_writer_test ${CMAKE_CURRENT_LIST_DIR}/bmp_writer_test.cpp)
  target_link_libraries(bmp_writer_test PRIVATE Qt6::Gui)
endif()

i2v_gtest(picture_test ${CMAKE_CURRENT_LIST_DIR}/picture_test.cpp)
