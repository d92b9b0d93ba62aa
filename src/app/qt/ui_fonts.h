#pragma once
// The fonts the window asks for, or the nearest installed ones.
#include <QFont>
#include <initializer_list>

namespace velt {

// The first of the families that is installed, else the application's.
QString FontFamily(std::initializer_list<const char*> Wanted);
QFont UiFont(int Points, bool Bold = false);
QFont ArialFont(int Pixels, bool Bold);

}  // namespace velt
