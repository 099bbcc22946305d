# Fails when a unit includes a header of a layer above its own.
#
#   cmake -DROOT=<source root> -DLAYERS=<table> [-DSTAMP=<file>] -P CheckLayers.cmake
#
# LAYERS lists the layers lowest first, each as "name=folder,folder" and
# separated by "|" (for example "core=core,resources|stores=stores,settings").
# A unit is every .h and .cpp file directly in a layer's folder; an include
# "folder/Unit.h" names the layer of that folder. Includes of anything else
# (Qt, the standard library, generated files) are not looked at. On success
# the STAMP file is touched.

cmake_minimum_required(VERSION 3.22)

string(REPLACE "|" ";" layer_list "${LAYERS}")
set(rank 0)
set(all_dirs)
foreach(layer IN LISTS layer_list)
  string(REGEX REPLACE "=.*" "" name "${layer}")
  string(REGEX REPLACE "^[^=]*=" "" dirs "${layer}")
  string(REPLACE "," ";" dirs "${dirs}")
  foreach(dir IN LISTS dirs)
    set(layer_of_${dir} ${name})
    set(rank_of_${dir} ${rank})
    list(APPEND all_dirs ${dir})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(faults)
foreach(dir IN LISTS all_dirs)
  file(GLOB units RELATIVE "${ROOT}" "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
  foreach(unit IN LISTS units)
    file(STRINGS "${ROOT}/${unit}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" target_dir "${header}")
      if(NOT DEFINED rank_of_${target_dir})
        continue()
      endif()
      if(rank_of_${target_dir} GREATER rank_of_${dir})
        list(APPEND faults "${unit} (layer ${layer_of_${dir}}) includes ${header} (layer ${layer_of_${target_dir}})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Upward includes; a layer may include only its own and lower layers:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
