# BMP read and write against memcpy, and the libpng decode-only process that
# bench/cli_bench.sh times image2varnok-cli against.
add_executable(bmp_bench ${CMAKE_CURRENT_LIST_DIR}/bmp_bench.cpp)
target_link_libraries(bmp_bench PRIVATE pictures engine benchmark::benchmark)

find_package(PNG REQUIRED)
add_executable(png_decode_only ${CMAKE_CURRENT_LIST_DIR}/png_decode_only.cpp)
target_link_libraries(png_decode_only PRIVATE PNG::PNG)
