# ReadPng on arbitrary bytes; the corpus holds suite files and patched faults.
i2v_fuzz_target(png_fuzz ${CMAKE_CURRENT_LIST_DIR}/png_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/png)
# ReadPng's ISA-L road against its zlib-only road: same pixels or same message.
i2v_fuzz_target(png_inflate_fuzz ${CMAKE_CURRENT_LIST_DIR}/png_inflate_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/png)
# ReadPng against libpng: equal pixels whenever both accept. libpng is used
# here and in tests only, never by the product.
find_package(PNG REQUIRED)
i2v_fuzz_target(png_libpng_fuzz ${CMAKE_CURRENT_LIST_DIR}/png_libpng_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/png)
if(TARGET png_libpng_fuzz)
  target_link_libraries(png_libpng_fuzz PRIVATE PNG::PNG)
endif()
if(TARGET png_libpng_fuzz_replay)
  target_link_libraries(png_libpng_fuzz_replay PRIVATE PNG::PNG)
endif()
