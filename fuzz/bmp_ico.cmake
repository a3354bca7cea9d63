# ReadBmp and ReadIco on arbitrary bytes; each corpus holds small files of
# every variant, suite files and the faults the tests show.
i2v_fuzz_target(bmp_fuzz ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/bmp)
i2v_fuzz_target(ico_fuzz ${CMAKE_CURRENT_LIST_DIR}/ico_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/ico)
