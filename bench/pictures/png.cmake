# Our PNG decoder against libpng's, on one photo-like image, in one binary.
# libpng is used here only, never by the product.
find_package(PNG REQUIRED)
add_executable(png_bench ${CMAKE_CURRENT_LIST_DIR}/png_bench.cpp)
target_link_libraries(png_bench PRIVATE pictures engine PNG::PNG benchmark::benchmark)
