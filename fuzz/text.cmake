# The line template (FormatLine against the per-code cache of BuildCodeLines)
# and the template merge (against a plain model), on arbitrary bytes.
i2v_fuzz_target(line_template_fuzz ${CMAKE_CURRENT_LIST_DIR}/line_template_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/line_template)
i2v_fuzz_target(template_merge_fuzz ${CMAKE_CURRENT_LIST_DIR}/template_merge_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/template_merge)
# The metafile checks; the corpus holds the suite's metafiles and cut ones.
i2v_fuzz_target(metafile_fuzz ${CMAKE_CURRENT_LIST_DIR}/metafile_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/metafile)
# The metafile player on the same corpus: everything the checker accepts is drawn.
i2v_fuzz_target(metafile_player_fuzz ${CMAKE_CURRENT_LIST_DIR}/metafile_player_fuzz.cpp
                ${CMAKE_CURRENT_LIST_DIR}/corpus/metafile metafile_player)
