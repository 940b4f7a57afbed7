// Built into the tests of the sanitizer build (KIV_SANITIZE) only.
//
// Mesa unloads its software OpenGL driver when Qt ends its use of OpenGL,
// before LeakSanitizer looks at the heap at exit. What the driver's own
// globals still pointed at then looks leaked, and the report cannot even name
// the library. Opened once here for good (RTLD_NODELETE), the driver stays
// mapped until the process ends and its memory is seen as reachable.
#include <dlfcn.h>

namespace {

struct KeepGlDriver
{
    KeepGlDriver() { dlopen(KIV_GL_DRIVER, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE); }
};

const KeepGlDriver keep;

} // namespace
