# The pitch tracker and its filters live in engine/dsp.
target_link_libraries(morvellan_tools PUBLIC morvellan_engine)
