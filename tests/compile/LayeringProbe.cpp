// Compiled with one part's include folders and KOVA_PROBE_HEADER naming one
// header (<Name.h>): the build expects it to compile where the part may use
// the header and to fail where the layering forbids it.
#include KOVA_PROBE_HEADER
