// Another program on the clipboard for the clipboard tests, through Qt as a Qt program copies and
// pastes. "own": copies a claim's text, its formatting and a 640×480 picture, as an office program
// or a browser does (Qt lists the picture under every type it writes, and BITMAP, which it hands
// over empty), prints "ready" once the clipboard is its own, and serves it until ended. "read
// FOLDER": asks for every type the clipboard lists, as a program that pastes does, writes each
// type's data to FOLDER/N and the types, one a line, to FOLDER/types, prints "read" and ends.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdio>

namespace {

int own() {
  QImage picture(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  }
  auto* data = new QMimeData;
  data->setText(QStringLiteral("Claim 4471: hail damage to the roof"));
  data->setHtml(QStringLiteral("<p>Claim <b>4471</b>: hail damage to the roof</p>"));
  data->setImageData(picture);
  // Qt has the clipboard once this returns: it asks the X server who owns it.
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  std::printf("ready\n");
  std::fflush(stdout);
  return QGuiApplication::exec();
}

int read(const QString& folder) {
  QDir().mkpath(folder);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  QFile types(folder + QStringLiteral("/types"));
  if (data == nullptr || !types.open(QIODevice::WriteOnly)) return 1;
  const QStringList formats = data->formats();
  for (int i = 0; i < formats.size(); ++i) {
    QFile file(folder + QLatin1Char('/') + QString::number(i));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(data->data(formats[i]));
    types.write(formats[i].toUtf8() + '\n');
  }
  // All of it on disk before the test reads it.
  types.close();
  std::printf("read\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  if (mode == "own") return own();
  if (mode == "read" && argc > 2) return read(QString::fromLocal8Bit(argv[2]));
  std::fprintf(stderr, "usage: %s own | read FOLDER\n", argv[0]);
  return 2;
}
