// Writes the program's icon at one size of the freedesktop icon theme:
//   scale-icon ICON.png SIZE OUT.png
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const QImage icon(argv[1]);
  const int size = std::atoi(argv[2]);
  if (icon.isNull() || size <= 0) return 1;
  return icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(argv[3]) ? 0 : 1;
}
