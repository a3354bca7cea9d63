# ReadPng on arbitrary bytes; the corpus holds suite files and patched faults.
i2v_fuzz_target(png_fuzz ${CMAKE_CURRENT_LIST_DIR}/png_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/png)
