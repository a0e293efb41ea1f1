# The audio-tool dialogs and the window's flows that run the engines above.
morvellan_folder_library(morvellan_tools_ui QT DIR ${CMAKE_CURRENT_LIST_DIR}
  LIBS morvellan_tools morvellan_ui Qt6::Widgets)
