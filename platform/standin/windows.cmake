# Global memory blocks (kernel32: GlobalAlloc, GlobalFree), the last-error code
# (kernel32: GetLastError, SetLastError) and the top-level window table
# (user32: EnumWindows, GetClassNameW, SendMessageW, SendMessageTimeoutW,
# GetWindowThreadProcessId, DefWindowProcW; peer_api.h:
# openWindow, closeWindow, pumpMessages, stopAnswering).
target_sources(chatterwick_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/global_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/last_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_table.cpp)
