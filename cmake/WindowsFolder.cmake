# The Windows folder carries everything the program needs that Windows does
# not have: the Qt libraries and the one platform plugin it uses, Qt's
# Portuguese, the network module with libcurl, and the mingw-w64 runtime.
# Windows' own DLLs (kernel32, user32, the C runtime msvcrt...) stay out.
# scripts/windows.sh checks that every DLL these files import is either in
# the folder or one of Windows' own.
get_target_property(_qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_qt_bin ${_qt_core} DIRECTORY)
get_filename_component(_qt_prefix ${_qt_bin} DIRECTORY)

install(FILES ${_qt_bin}/Qt6Core.dll ${_qt_bin}/Qt6Gui.dll ${_qt_bin}/Qt6Widgets.dll DESTINATION .)
install(FILES ${_qt_prefix}/plugins/platforms/qwindows.dll DESTINATION plugins/platforms)
install(FILES ${_qt_prefix}/translations/qtbase_pt_BR.qm DESTINATION translations)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt_win.conf DESTINATION . RENAME qt.conf)

# The network module beside the program, as the program looks for it, and
# the libcurl it links, beside the executable where Windows looks first.
install(TARGETS orvane_net LIBRARY DESTINATION modules RUNTIME DESTINATION modules)
get_target_property(_curl_dll CURL::libcurl IMPORTED_LOCATION_RELEASE)
if(NOT _curl_dll)
  get_target_property(_curl_dll CURL::libcurl IMPORTED_LOCATION)
endif()
if(_curl_dll MATCHES "[.]a$")
  # An import library: the DLL is in bin/ beside lib/.
  get_filename_component(_curl_lib ${_curl_dll} DIRECTORY)
  file(GLOB _curl_dll ${_curl_lib}/../bin/libcurl*.dll)
endif()
install(FILES ${_curl_dll} DESTINATION .)

# The compiler's runtime.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE _runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS ${_runtime})
    message(FATAL_ERROR "The compiler does not know where ${dll} is")
  endif()
  install(FILES ${_runtime} DESTINATION .)
endforeach()

# Without their debugging symbols, which no user's machine needs: the runtime
# set shrinks to about a third.
install(CODE "
  file(GLOB_RECURSE _binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
  foreach(_binary IN LISTS _binaries)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \${_binary} RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR \"Could not strip \${_binary}\")
    endif()
  endforeach()")
