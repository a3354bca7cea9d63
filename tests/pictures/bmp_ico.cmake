# Tests of the BMP and icon readers and the bitmap decoder they share.
find_package(PNG REQUIRED)
i2v_gtest(bmp_reader_test bmp_reader_test.cpp bmp_suite_test.cpp)
target_link_libraries(bmp_reader_test PRIVATE PNG::PNG)
i2v_gtest(ico_reader_test ico_reader_test.cpp ico_suite_test.cpp)
target_link_libraries(ico_reader_test PRIVATE PNG::PNG)
