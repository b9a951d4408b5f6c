# Plug-ins in C with one fault each, built from broken_plugin.c for the
# validator's tests (validator_test.cpp), and the same without a fault.
enable_language(C)
set(CHATTERWICK_BROKEN_PLUGINS
    sound load_block_kept request_block_kept malloc_answer static_answer double_free
    no_zero count_too_long count_too_short count_unset status_line unload_result crash hang
    minimal own_id_crash own_id_299 read_past_count write_past_answer read_freed_request
    double_free_late proc_address_leak zeroinit utf8_as_shift_jis kept_until_detach
    leak_per_load leak_per_request no_id_overflow own_event_no_sender own_event_no_reference
    own_event_one_reference own_event_hang hang_in_load two_crashes)
# One library per fault of a set, each from the set's one C source with the
# fault's macro defined: <prefix>_<fault>, with <MACRO>_<FAULT>.
function(chatterwick_add_fault_plugins prefix macro source)
    foreach(fault IN LISTS ARGN)
        set(target ${prefix}_${fault})
        add_library(${target} SHARED ${source})
        string(TOUPPER "${macro}_${fault}" define)
        target_compile_definitions(${target} PRIVATE ${define})
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
        set_target_properties(${target} PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden)
        if(NOT WIN32)
            target_link_libraries(${target} PRIVATE chatterwick_platform)
        endif()
        list(APPEND broken_plugin_targets ${target})
    endforeach()
    set(broken_plugin_targets ${broken_plugin_targets} PARENT_SCOPE)
endfunction()

chatterwick_add_fault_plugins(broken_plugin BROKEN ${CMAKE_CURRENT_LIST_DIR}/broken_plugin.c
    ${CHATTERWICK_BROKEN_PLUGINS})

# Plug-ins that go for the validator's runner (its channel, its limits, its
# report) rather than the protocol, built from hostile_runner_plugin.c.
set(CHATTERWICK_HOSTILE_PLUGINS
    forged_verdict debug_trace closes_and_sleeps flood forks_behind escapes aborts load_fails
    reaches_validator)
if(NOT WIN32)
    list(APPEND CHATTERWICK_HOSTILE_PLUGINS leaves_session)
endif()
chatterwick_add_fault_plugins(hostile_plugin HOSTILE
    ${CMAKE_CURRENT_LIST_DIR}/hostile_runner_plugin.c ${CHATTERWICK_HOSTILE_PLUGINS})

# Plug-ins that harm their host in ways no answer shows (the caller's
# registers and floating-point controls, threads after unload, the process's
# state, the heap), built from harmful_plugin.c: the registers the caller
# keeps are those of the platform's convention.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kept_registers ebx esi edi ebp)
elseif(WIN32)
    set(kept_registers rbx rbp rdi rsi r12 r13 r14 r15 xmm6 xmm15)
else()
    set(kept_registers rbx rbp r12 r13 r14 r15)
endif()
list(TRANSFORM kept_registers PREPEND changes_)
set(CHATTERWICK_HARMFUL_PLUGINS ${kept_registers}
    pops_arguments sets_direction_flag unmasks_x87 sets_x87_precision unmasks_sse
    thread_crashes_after_unload thread_left_running thread_ends_after_unload crashes_after_release
    changes_directory replaces_fault_handler sets_locale sets_environment takes_standard_output
    leaks_heap caches_heap crashes_at_detach two_faults)
if(WIN32)
    list(APPEND CHATTERWICK_HARMFUL_PLUGINS sets_error_mode opens_console)
else()
    list(APPEND CHATTERWICK_HARMFUL_PLUGINS leaves_alarm changes_umask)
endif()
chatterwick_add_fault_plugins(harmful_plugin HARMFUL
    ${CMAKE_CURRENT_LIST_DIR}/harmful_plugin.c ${CHATTERWICK_HARMFUL_PLUGINS})

# Plug-ins that leave their host something it finds later (the calling
# thread's state, the process's, a window, a timer, what they opened), built
# from left_behind_plugin.c; pool_timer and tidy_class harm no one.
set(CHATTERWICK_LEFT_BEHIND_PLUGINS
    lowers_priority sets_thread_locale opens_per_request armed_timer pool_timer saves_after_unload
    closes_log_twice)
if(WIN32)
    list(APPEND CHATTERWICK_LEFT_BEHIND_PLUGINS sets_dll_directory oem_file_apis com_multithreaded
        hidden_window brush_per_request window_timer vectored_handler message_hook quit_at_destroy
        class_left tidy_class)
else()
    list(APPEND CHATTERWICK_LEFT_BEHIND_PLUGINS lowers_file_limit)
endif()
chatterwick_add_fault_plugins(left_behind LEFT ${CMAKE_CURRENT_LIST_DIR}/left_behind_plugin.c
    ${CHATTERWICK_LEFT_BEHIND_PLUGINS})
if(WIN32)
    foreach(fault IN LISTS CHATTERWICK_LEFT_BEHIND_PLUGINS)
        target_link_libraries(left_behind_${fault} PRIVATE ole32 gdi32)
    endforeach()
endif()

# Plug-ins with one habit each of sound plug-ins, which harms no host, built
# from habit_plugin.c: each passes the standard level.
set(CHATTERWICK_HABIT_PLUGINS
    sound no_version first_run worker_thread opening_block global_size realloc_answer
    lock_request slow random_answer version_in_request_charset uncalled_crash ascii_as_utf8
    x87_at_thread_start thread_stops_in_unload reopens_output writes_public
    writes_temporary)
chatterwick_add_fault_plugins(habit_plugin HABIT
    ${CMAKE_CURRENT_LIST_DIR}/habit_plugin.c ${CHATTERWICK_HABIT_PLUGINS})

# A sound plug-in on the framework whose answers hold characters that some
# charsets lack (honest_text_plugin.cpp).
chatterwick_add_plugin(framework_plugin_honest_text ${CMAKE_CURRENT_LIST_DIR}/honest_text_plugin.cpp)
set_target_properties(framework_plugin_honest_text PROPERTIES PREFIX "")
list(APPEND broken_plugin_targets framework_plugin_honest_text)

# Plug-ins whose harm shows only in a long run or on a host's thread (a slow
# leak, a crash at a round count, a slow request now and then, a deep
# stack), built from long_run_plugin.c; cache_holds harms no one.
set(CHATTERWICK_LONG_RUN_PLUGINS
    leaks_32_per_request keeps_512_per_request leaks_per_load crash_at_1001 slow_every_50th
    deep_stack cache_holds)
chatterwick_add_fault_plugins(long_run LONG ${CMAKE_CURRENT_LIST_DIR}/long_run_plugin.c
    ${CHATTERWICK_LONG_RUN_PLUGINS})
