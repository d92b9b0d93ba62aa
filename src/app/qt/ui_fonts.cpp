/*
 * Chooses fonts by trying family names in order of preference against the installed ones.
 */
#include "app/qt/ui_fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace velt {

QString FontFamily(std::initializer_list<const char*> Wanted) {
  const QStringList have = QFontDatabase::families();
  for (const char* f : Wanted)
    if (have.contains(f)) return f;
  return QApplication::font().family();
}

// The size is in points and so follows the screen's DPI, while ArialFont sets pixels, which don't.
QFont UiFont(int Points, bool Bold) {
  QFont f(FontFamily({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"}));
  f.setPointSize(Points);
  f.setBold(Bold);
  return f;
}

QFont ArialFont(int Pixels, bool Bold) {
  QFont f(FontFamily({"Arial", "Liberation Sans", "DejaVu Sans"}));
  f.setPixelSize(Pixels);
  f.setBold(Bold);
  return f;
}

}  // namespace velt
