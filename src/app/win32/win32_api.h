#pragma once
// windows.h for the window's files, without its macros that rename names of
// this program (LoadImage, the image loader's, would become LoadImageW).
#include <windows.h>
#undef LoadImage
