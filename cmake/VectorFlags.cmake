# SPDX-License-Identifier: BSD-2-Clause
# Instruction-set flags of the vector kernels. Only the files named *_sse2.cpp
# and *_avx2.cpp get them; everything else is built for the baseline of the
# target, and the kernel table picks the vector versions at run time. Source
# properties hold per directory: every directory that builds the codec's
# sources calls this.
function(orvo_vector_flags)
  foreach(source ${ARGN})
    if(source MATCHES "_sse2\\.cpp$")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -msse2)
    elseif(source MATCHES "_avx2\\.cpp$")
      # 32-bit x86 promises the callee no more than a 4-byte aligned stack
      # (Windows): realign it where 32-byte values spill.
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -mavx2
                   $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>:-mstackrealign>)
    endif()
  endforeach()
endfunction()
