# SPDX-License-Identifier: BSD-2-Clause
# Warning flags for every target of the project.
if(MSVC)
  add_compile_options(/W4)
  if(ORVO_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra)
  if(ORVO_WERROR)
    add_compile_options(-Werror)
  endif()
endif()
