/*
 * Switches the console's output code page only; its input code page stays.
 */
#include "cli/console_utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velt {

void ConsoleTakesUtf8() {
#ifdef _WIN32
  ::SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace velt
