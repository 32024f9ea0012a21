# The warning set every target of ours builds with. Conversions and shadowing
# are where byte counts and offsets go wrong quietly, so they are errors too
# under VARNEL_WERROR.
set(VARNEL_WARNINGS
  -Wall -Wextra -Wpedantic
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual
)
add_compile_options(${VARNEL_WARNINGS})
if(VARNEL_WERROR)
  add_compile_options(-Werror)
endif()
