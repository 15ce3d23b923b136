# Every file of the libraries and the test driver parses the standard library and Qt again, which is
# most of its compile time. These outside headers are parsed once per target and loaded ready-made
# by each file, in every build, so no build differs in what a file sees. The project's own headers
# stay out: a file that lacks one of those still fails alone. (The test programs precompile
# GoogleTest and Qt Test instead: a larger precompiled header costs them more to load than it saves.)
#   corvalen_precompile(TARGET [HEADER ...])   the standard headers below and the HEADERs
set(CORVALEN_STANDARD_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <cstring> <filesystem> <functional> <map> <memory>
  <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <vector>)

function(corvalen_precompile target)
  target_precompile_headers(${target} PRIVATE ${CORVALEN_STANDARD_HEADERS} ${ARGN})
endfunction()
