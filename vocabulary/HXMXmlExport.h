// The one export macro of the KOVAHxmXML library.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(KOVAHXMXML_BUILDING)
#    define KOVAHXMXML_API __declspec(dllexport)
#  else
#    define KOVAHXMXML_API __declspec(dllimport)
#  endif
#else
#  define KOVAHXMXML_API __attribute__((visibility("default")))
#endif
