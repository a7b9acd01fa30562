#include "gp/LibraryGlobals.h"

namespace KELV::GP::DETAIL {

namespace {
LibraryGlobals globals;
}  // namespace

LibraryGlobals& libraryGlobals() {
    return globals;
}

}  // namespace KELV::GP::DETAIL

// Referenced by the link options of the gp library (see its CMakeLists.txt) so
// that every program linking the library carries its static objects, even one
// that calls nothing in it.
extern "C" const int morvane_gp_library_globals = 1;
