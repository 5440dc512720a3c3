# ARI_BUILD_PYTHON: the Python package's extension (python/). On by default
# when pybind11 is installed or the tests are built, since the suite runs the
# package's tests; off in sanitizer and fuzz builds, whose runtime a plain
# Python interpreter cannot load.
set(ari_python_default OFF)
if(PROJECT_IS_TOP_LEVEL AND ARI_BUILD_LAB AND ARI_BUILD_ARZ AND NOT ARI_SANITIZE AND NOT ARI_FUZZ)
  # Debian's interpreter, which sees the python3-* packages, before any other on PATH.
  if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3)
  endif()
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 2.6 CONFIG QUIET)
  if(pybind11_FOUND OR ARI_BUILD_TESTS)
    set(ari_python_default ON)
  endif()
endif()
option(ARI_BUILD_PYTHON "Build the Python package's extension (needs pybind11, arilab and arz)" ${ari_python_default})
if(ARI_BUILD_PYTHON AND NOT (ARI_BUILD_LAB AND ARI_BUILD_ARZ))
  message(FATAL_ERROR "ARI_BUILD_PYTHON needs ARI_BUILD_LAB=ON and ARI_BUILD_ARZ=ON")
endif()
