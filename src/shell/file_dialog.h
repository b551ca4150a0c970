#pragma once
// The program's save and open dialog: Qt's file dialog, which says why it does not take a name
// the folder cannot hold. Qt's own dialog only greys its Save button out for such a name and does
// nothing when the user presses Enter.
#include <QFileDialog>

#include <optional>
#include <string>

class QLabel;

namespace ferrowhistle::shell {

// The sentence for a file name longer than the folder takes (names are counted in bytes by the
// file system); nothing when it fits.
std::optional<std::string> name_too_long_sentence(const QString& folder, const QString& name);

class FileDialog final : public QFileDialog {
  Q_OBJECT

 public:
  // `over`: the window the dialog belongs to, so that a tiling desktop floats it over that window
  // rather than giving it a tile of its own beside it.
  FileDialog(QWidget* over, const QString& title, const QString& folder);

  // The sentence shown under the name field now; empty when none is.
  QString note() const;

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The sentence for the name typed now, under the field (Qt's own widgets only: a desktop's
  // dialog has none to hold it).
  void follow_name_field();
  void show_note_for(const QString& typed);

  QLabel* note_ = nullptr;
};

}  // namespace ferrowhistle::shell
