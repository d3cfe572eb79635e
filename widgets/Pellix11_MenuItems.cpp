/*
 * Attaches Arabic and English captions to menu items found by object name, and writes the caption
 * of the current language onto them. Entries can arrive before or after the form is known: Add
 * links an entry at once when LinkItems has already stored a form, otherwise LinkItems links it
 * later. UpdateCaptions touches just the linked entries, so it has to run after linking for a new
 * caption to show.
 */
#include "widgets/Pellix11_MenuItems.h"

#include "widgets/Pellix11_Form.h"

#include <QAction>
#include <QMenu>

namespace {

// The menu item an object of the searched name stands for; nullptr for anything else.
QAction *menuItemOf(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object))
        return action;
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->menuAction();
    return nullptr;
}

} // namespace

void TxBiMenuItems::Add(const QString &name, const QString &arabic, const QString &english)
{
    TxMenuItemRec item;
    item.Name = name;
    item.Arabic = arabic;
    item.English = english;
    if (m_form)
        link(item);
    m_items.append(item);
}

void TxBiMenuItems::LinkItems(QObject *form)
{
    m_form = form;
    for (TxMenuItemRec &item : m_items)
        link(item);
}

void TxBiMenuItems::link(TxMenuItemRec &item) const
{
    // Dropping the old link first keeps an entry from pointing at an earlier form's action when
    // the new form has no match.
    item.MenuItem = nullptr;
    if (!m_form || item.Name.isEmpty())
        return;
    const QList<QObject *> named = m_form->findChildren<QObject *>(item.Name);
    for (QObject *object : named) {
        if (QAction *action = menuItemOf(object)) {
            item.MenuItem = action;
            return;
        }
    }
}

void TxBiMenuItems::UpdateCaptions()
{
    if (m_owner)
        UpdateCaptions(m_owner->Language());
}

void TxBiMenuItems::UpdateCaptions(TBiDiMode language)
{
    if (language != bdLeftToRight && language != bdRightToLeft)
        return;
    for (const TxMenuItemRec &item : std::as_const(m_items)) {
        if (item.MenuItem)
            item.MenuItem->setText(language == bdRightToLeft ? item.Arabic : item.English);
    }
}

Tx11BiDiStrings::Tx11BiDiStrings(QObject *owner) : QObject(owner)
{}
