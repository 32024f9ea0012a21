# Compiles through ccache when it is there. The base directory is the source
# tree, so the cache keys hold paths relative to it: a clean clone of the same
# sources in another folder (as CI makes) finds the objects this checkout
# built. Without the current directory in the hash, debug builds share too.
option(VARNEL_CCACHE "Compile through ccache when it is installed" ON)
if(VARNEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VARNEL_CCACHE_PROGRAM ccache)
  if(VARNEL_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
        ${VARNEL_CCACHE_PROGRAM})
  endif()
endif()
