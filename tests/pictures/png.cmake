# The PNG reader: the corpora driven by the manifest, patched faults, pixels,
# and ISA-L against zlib.
find_package(ZLIB REQUIRED)
i2v_gtest(png_reader_test
  ${CMAKE_CURRENT_LIST_DIR}/png_suite_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_pixels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_inflate_test.cpp
)
target_link_libraries(png_reader_test PRIVATE ZLIB::ZLIB)
i2v_gtest_on_every_simd_way(png_reader_test)
target_compile_definitions(png_reader_test PRIVATE
  I2V_PNG_FUZZ_CORPUS_DIR="${PROJECT_SOURCE_DIR}/fuzz/corpus/png")
