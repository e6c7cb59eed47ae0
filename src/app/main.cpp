#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vistrel"));
  QLabel window(QStringLiteral("Vistrel"));
  window.setWindowTitle(QStringLiteral("Vistrel"));
  window.resize(794, 659);
  window.show();
  return app.exec();
}
