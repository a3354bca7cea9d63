# ReadJpeg, ReadGif and ReadWebP on arbitrary bytes; each corpus holds the
# small pictures of tests/data/photos and a few of their faults.
i2v_fuzz_target(jpeg_fuzz ${CMAKE_CURRENT_LIST_DIR}/jpeg_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/jpeg)
i2v_fuzz_target(gif_fuzz ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/gif)
i2v_fuzz_target(webp_fuzz ${CMAKE_CURRENT_LIST_DIR}/webp_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/webp)
