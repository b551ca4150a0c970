/*
 * Explains, in a file dialog, why a name with too many bytes for its folder is not taken. One
 * check serves two places: a note under the name field, refreshed on each text change, and
 * accept(), which keeps the dialog open with a message box. The note depends on Qt's own widgets
 * being found at show time; the check in accept() does not.
 */
#include "shell/file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <fmt/format.h>

#include <unistd.h>

#include "util/number_text.h"

namespace ferrowhistle::shell {
namespace {

// The longest name, in bytes, the folder's file system takes; 255 (every common Linux file
// system) when it does not say.
long longest_name(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
  // pathconf gives -1 both for a folder it cannot ask about, such as a missing one, and for one
  // without a limit; either way 255 is used.
  const long longest = ::pathconf(path.constData(), _PC_NAME_MAX);
  return longest > 0 ? longest : 255;
}

}  // namespace

std::optional<std::string> name_too_long_sentence(const QString& folder, const QString& name) {
  const long longest = longest_name(folder);
  // Counted as encoded, not in characters: in UTF-8, 200 letters "é" make 400 bytes and miss a
  // limit of 255, while a name of exactly 255 bytes fits.
  const auto bytes = static_cast<long>(QFile::encodeName(name).size());
  if (bytes <= longest) return std::nullopt;
  return fmt::format(
      "That file name is too long: this folder takes names of up to {} bytes, and this one has {} (a letter "
      "outside English takes two or more). Choose a shorter name.",
      text::group_thousands(static_cast<std::uint64_t>(longest)),
      text::group_thousands(static_cast<std::uint64_t>(bytes)));
}

FileDialog::FileDialog(QWidget* over, const QString& title, const QString& folder) : QFileDialog(over, title, folder) {}

// isVisible() is also false while the dialog itself is hidden, so the result is empty then.
QString FileDialog::note() const { return note_ != nullptr && note_->isVisible() ? note_->text() : QString(); }

void FileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  // Later shows keep the first note; without one, the widgets are looked for again.
  if (note_ == nullptr) follow_name_field();
}

void FileDialog::follow_name_field() {
  auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (field == nullptr || grid == nullptr) return;
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->setTextFormat(Qt::PlainText);
  note_->hide();
  grid->addWidget(note_, grid->rowCount(), 0, 1, grid->columnCount());
  connect(field, &QLineEdit::textChanged, this, &FileDialog::show_note_for);
  // The field may already hold a name, for which no textChanged will come.
  show_note_for(field->text());
}

void FileDialog::show_note_for(const QString& typed) {
  if (note_ == nullptr) return;
  // The typed text may carry a path: "sub/a.txt" is checked against the limit of sub, and an
  // absolute path replaces the dialog's folder.
  const QFileInfo file(QDir(directory()).filePath(typed));
  const auto too_long = typed.isEmpty() ? std::nullopt : name_too_long_sentence(file.path(), file.fileName());
  note_->setText(too_long ? QString::fromStdString(*too_long) : QString());
  note_->setVisible(too_long.has_value());
}

void FileDialog::accept() {
  const QStringList chosen = selectedFiles();
  if (!chosen.isEmpty()) {
    const QFileInfo file(chosen.constFirst());
    // Only a new name needs the check; one that exists already fits its folder.
    if (!file.exists() && !file.fileName().isEmpty()) {
      if (const auto too_long = name_too_long_sentence(file.path(), file.fileName())) {
        // Told over the dialog, which stays open with the name for the user to shorten.
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(*too_long),
                                    QMessageBox::Ok, this);
        // open() returns at once, so the box must outlive this call and delete itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
      }
    }
  }
  QFileDialog::accept();
}

}  // namespace ferrowhistle::shell
