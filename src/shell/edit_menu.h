#pragma once
// The menu a right-click (or the menu key) opens in a page. The web view's own menu (Back, Reload,
// Save page, View page source) is never shown: a reload would throw the program's state away. In a
// text field the user gets the editing menu a desktop field has; elsewhere no menu at all.
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>

namespace ferrowhistle::shell {

// The editing menu for `request` on `page`, owned by `parent`; nullptr when the request is not in
// an editable field. Each item is enabled as the field allows it (nothing to undo, nothing
// selected to copy, a password field's text not to be cut or copied).
QMenu* edit_menu_for(const QWebEngineContextMenuRequest& request, QWebEnginePage& page, QWidget* parent);

}  // namespace ferrowhistle::shell
