# The embedded Basic Pitch graph blob, converted from the model that
# scripts/fetch-basic-pitch.sh stores in the user cache. Without it the
# transcriber builds and reports that its model failed to load.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(a2m_cache "$ENV{XDG_CACHE_HOME}/morvellan-basic-pitch")
else()
  set(a2m_cache "$ENV{HOME}/.cache/morvellan-basic-pitch")
endif()
set(MORVELLAN_BASIC_PITCH_DIR "${a2m_cache}" CACHE PATH "Folder with the fetched Basic Pitch model and tfjs")
set(a2m_model "${MORVELLAN_BASIC_PITCH_DIR}/model")
find_program(MORVELLAN_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(a2m_have_numpy FALSE)
if(MORVELLAN_SYSTEM_PYTHON)
  execute_process(COMMAND ${MORVELLAN_SYSTEM_PYTHON} -c "import numpy" RESULT_VARIABLE a2m_numpy_rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(a2m_numpy_rc EQUAL 0)
    set(a2m_have_numpy TRUE)
  endif()
endif()
if(EXISTS "${a2m_model}/model.json" AND a2m_have_numpy)
  set(a2m_gen "${CMAKE_BINARY_DIR}/generated/audiotomidi")
  set(A2M_BLOB "${a2m_gen}/basic-pitch.ma2m")
  file(GLOB a2m_shards "${a2m_model}/*.bin")
  set(a2m_source "${a2m_gen}/EmbeddedBlobData.cpp")
  add_custom_command(OUTPUT "${A2M_BLOB}" "${a2m_source}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${a2m_gen}"
    COMMAND ${MORVELLAN_SYSTEM_PYTHON} "${CMAKE_SOURCE_DIR}/scripts/basic-pitch-to-ma2m.py" "${a2m_model}" "${A2M_BLOB}"
            "${a2m_source}"
    DEPENDS "${CMAKE_SOURCE_DIR}/scripts/basic-pitch-to-ma2m.py" "${a2m_model}/model.json" ${a2m_shards}
    COMMENT "Converting the Basic Pitch model into the embedded graph blob" VERBATIM)
  # The source names the blob's hash, so a changed blob is never taken from a compiler cache.
  target_sources(morvellan_tools PRIVATE "${a2m_source}")
  set_source_files_properties("${a2m_source}" PROPERTIES OBJECT_DEPENDS "${A2M_BLOB}")
  set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/EmbeddedModel.cpp" PROPERTIES
    COMPILE_DEFINITIONS MORVELLAN_A2M_BLOB=1)
  message(STATUS "audio to MIDI: embedding the Basic Pitch model from ${a2m_model}")
else()
  message(STATUS "audio to MIDI: no Basic Pitch model in ${a2m_model} (make setup fetches it); built without it")
endif()
