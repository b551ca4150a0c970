// Another program with a real text field for the accessibility tests: a Qt window holding one
// line edit (a password field with "--password", a field of several lines with "--lines"). It
// prints its X window id once shown, and writes the field's text, selection start and selection
// length (UTF-16 units, tab-separated) to STATE_FILE after every change (once for the changes of
// one turn of its event loop, so that a long text typed key by key costs one write per batch of
// keys, not one per key).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

struct FieldState {
  QString text;
  int start = 0;
  int length = 0;
};

// Shows the field, writes its state after every change, and runs the program.
int serve(QWidget& field, const QString& state_path, const std::function<FieldState()>& state,
          const std::function<void(const std::function<void()>&)>& on_change) {
  const auto write_state = [&] {
    QFile file(state_path + ".part");
    if (!file.open(QIODevice::WriteOnly)) return;
    const FieldState now = state();
    file.write((now.text + '\t' + QString::number(now.start) + '\t' + QString::number(now.length)).toUtf8());
    file.close();
    QFile::remove(state_path);
    file.rename(state_path);
  };
  bool due = false;
  on_change([&] {
    if (due) return;
    due = true;
    QTimer::singleShot(0, &field, [&] {
      due = false;
      write_state();
    });
  });
  field.setWindowTitle("Claim notes");
  field.resize(300, 40);
  field.show();
  field.activateWindow();
  field.setFocus();
  write_state();
  std::printf("%llu\n", static_cast<unsigned long long>(field.winId()));
  std::fflush(stdout);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s STATE_FILE [--password | --lines]\n", argv[0]);
    return 2;
  }
  const QString state_path = QString::fromLocal8Bit(argv[1]);
  const QByteArray option = argc > 2 ? QByteArray(argv[2]) : QByteArray();
  if (option == "--lines") {
    QPlainTextEdit field;
    return serve(
        field, state_path,
        [&] {
          const QTextCursor cursor = field.textCursor();
          return FieldState{field.toPlainText(), cursor.selectionStart(),
                            cursor.selectionEnd() - cursor.selectionStart()};
        },
        [&](const std::function<void()>& changed) {
          QObject::connect(&field, &QPlainTextEdit::textChanged, changed);
          QObject::connect(&field, &QPlainTextEdit::cursorPositionChanged, changed);
          QObject::connect(&field, &QPlainTextEdit::selectionChanged, changed);
        });
  }
  QLineEdit field;
  // Room for a long dictation: a line edit takes 32,767 characters unless told otherwise.
  field.setMaxLength(1'000'000);
  if (option == "--password") field.setEchoMode(QLineEdit::Password);
  return serve(
      field, state_path,
      [&] {
        const int start = field.hasSelectedText() ? field.selectionStart() : field.cursorPosition();
        const int length = field.hasSelectedText() ? static_cast<int>(field.selectedText().size()) : 0;
        return FieldState{field.text(), start, length};
      },
      [&](const std::function<void()>& changed) {
        QObject::connect(&field, &QLineEdit::textChanged, changed);
        QObject::connect(&field, &QLineEdit::selectionChanged, changed);
        QObject::connect(&field, &QLineEdit::cursorPositionChanged, changed);
      });
}
