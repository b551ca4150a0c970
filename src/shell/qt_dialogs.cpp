/*
 * Copies both texts into the work for the GUI thread, so the caller's strings may go at once; the
 * box deletes itself when closed, so nothing keeps its pointer.
 */
#include "shell/qt_dialogs.h"

#include <QMessageBox>

#include "shell/qt_shell.h"

namespace ferrowhistle::shell {

void QtDialogs::show_error(const std::string& title, const std::string& message) {
  on_gui_thread([title = QString::fromStdString(title), message = QString::fromStdString(message)] {
    auto* box = new QMessageBox(QMessageBox::Critical, title, message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
  });
}

}  // namespace ferrowhistle::shell
