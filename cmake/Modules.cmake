# The program looks for its modules in a "modules" folder beside its
# executable, in the release folder and in the build tree alike. The build
# tree has one such folder; every folder that holds executables of the
# project gets a link to it, so the program, the tests, the benchmarks and
# the fuzzers all find the modules by the same rule, and stay where they are.
set(ORVANE_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
file(MAKE_DIRECTORY ${ORVANE_MODULE_DIR})

# Gives the executables built in the calling folder the modules beside them.
function(orvane_modules_beside_executables)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  file(CREATE_LINK ${ORVANE_MODULE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/modules SYMBOLIC)
endfunction()
