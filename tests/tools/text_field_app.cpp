// Another program with a real text field for the accessibility tests: a Qt window holding one
// line edit (a password field with "--password"). It prints its X window id once shown, and
// writes the field's text, selection start and selection length (UTF-16 units, tab-separated) to
// STATE_FILE after every change (once for the changes of one turn of its event loop, so that a long
// text typed key by key costs one write per batch of keys, not one per key).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s STATE_FILE [--password]\n", argv[0]);
    return 2;
  }
  const QString state_path = QString::fromLocal8Bit(argv[1]);
  QLineEdit field;
  field.setWindowTitle("Claim notes");
  // Room for a long dictation: a line edit takes 32,767 characters unless told otherwise.
  field.setMaxLength(1'000'000);
  if (argc > 2 && QByteArray(argv[2]) == "--password") field.setEchoMode(QLineEdit::Password);
  const auto write_state = [&] {
    QFile file(state_path + ".part");
    if (!file.open(QIODevice::WriteOnly)) return;
    const int start = field.hasSelectedText() ? field.selectionStart() : field.cursorPosition();
    const int length = field.hasSelectedText() ? static_cast<int>(field.selectedText().size()) : 0;
    file.write((field.text() + '\t' + QString::number(start) + '\t' + QString::number(length)).toUtf8());
    file.close();
    QFile::remove(state_path);
    file.rename(state_path);
  };
  bool due = false;
  const auto write_soon = [&] {
    if (due) return;
    due = true;
    QTimer::singleShot(0, &field, [&] {
      due = false;
      write_state();
    });
  };
  QObject::connect(&field, &QLineEdit::textChanged, write_soon);
  QObject::connect(&field, &QLineEdit::selectionChanged, write_soon);
  QObject::connect(&field, &QLineEdit::cursorPositionChanged, write_soon);
  field.resize(300, 40);
  field.show();
  field.activateWindow();
  field.setFocus();
  write_state();
  std::printf("%llu\n", static_cast<unsigned long long>(field.winId()));
  std::fflush(stdout);
  return QApplication::exec();
}
