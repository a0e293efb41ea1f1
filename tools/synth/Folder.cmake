# The oscillator's inner loops run per sample and unison copy: optimised further.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Oscillator.cpp TARGET_DIRECTORY morvellan_tools
  PROPERTIES COMPILE_OPTIONS "-O3")
