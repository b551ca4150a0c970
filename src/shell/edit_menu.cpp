/*
 * Builds a fresh editing menu from a fixed table, where each row ties a label and its keys to the
 * web action it triggers and the edit flag that enables it. The flags are read once, while the
 * menu is built, so an open menu does not follow later changes in the field.
 */
#include "shell/edit_menu.h"

#include <QAction>
#include <QKeySequence>

namespace ferrowhistle::shell {
namespace {

using Flag = QWebEngineContextMenuRequest::EditFlag;

struct EditItem {
  const char* text;
  QKeySequence::StandardKey keys;
  QWebEnginePage::WebAction action;
  Flag allowed_when;
  bool starts_group;
};

// In the order desktop fields list them, in three groups.
constexpr EditItem kItems[] = {
    {"Undo", QKeySequence::Undo, QWebEnginePage::Undo, Flag::CanUndo, false},
    {"Redo", QKeySequence::Redo, QWebEnginePage::Redo, Flag::CanRedo, false},
    {"Cut", QKeySequence::Cut, QWebEnginePage::Cut, Flag::CanCut, true},
    {"Copy", QKeySequence::Copy, QWebEnginePage::Copy, Flag::CanCopy, false},
    {"Paste", QKeySequence::Paste, QWebEnginePage::Paste, Flag::CanPaste, false},
    {"Select All", QKeySequence::SelectAll, QWebEnginePage::SelectAll, Flag::CanSelectAll, true},
};

}  // namespace

QMenu* edit_menu_for(const QWebEngineContextMenuRequest& request, QWebEnginePage& page, QWidget* parent) {
  if (!request.isContentEditable()) return nullptr;
  auto* menu = new QMenu(parent);
  const auto flags = request.editFlags();
  for (const EditItem& item : kItems) {
    // Separators go before Cut and Select All, leaving Undo and Redo as the first group.
    if (item.starts_group) menu->addSeparator();
    QAction* action = menu->addAction(QString::fromLatin1(item.text));
    action->setShortcut(QKeySequence(item.keys));
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(flags.testFlag(item.allowed_when));
    // The page is the connection's context object: when it is destroyed the connection goes too,
    // so the captured pointer is not used afterwards.
    QObject::connect(action, &QAction::triggered, &page,
                     [page = &page, web_action = item.action] { page->triggerAction(web_action); });
  }
  return menu;
}

}  // namespace ferrowhistle::shell
