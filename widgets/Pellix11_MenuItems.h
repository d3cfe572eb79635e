#pragma once

// Bilingual menu captions (the list a form's Tx11Form keeps for its menu items) and the
// component holding a numbered bilingual text table for containers without a Tx11Form.

#include "core/Pellix11_BiStrings.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class Tx11Form;

// One menu item's captions.
struct TxMenuItemRec
{
    QPointer<QAction> MenuItem; // set by linking; empty until then or when the item is gone
    QString Name; // object name of the menu item on the form
    QString Arabic; // caption while the form is right-to-left
    QString English; // caption while the form is left-to-right
};

// The Arabic and English captions of a form's menu items, in the order they were added. A menu
// item is a QAction, or a QMenu standing for its menu action (a submenu or a menu of the menu
// bar).
class TxBiMenuItems
{
public:
    TxBiMenuItems() = default;
    TxBiMenuItems(const TxBiMenuItems &) = delete;
    TxBiMenuItems &operator=(const TxBiMenuItems &) = delete;

    // The Tx11Form whose language chooses the captions (set by that controller).
    void SetOwner(const Tx11Form *owner) { m_owner = owner; }

    // Appends an entry. Once the owner has linked its items, the new entry is linked at once.
    void Add(const QString &name, const QString &arabic, const QString &english);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    // Index 0 ... Count() - 1.
    const TxMenuItemRec &Item(int index) const { return m_items.at(index); }

    // Looks each entry's name up among the objects of the form (at any depth): the first QAction
    // of that name, or the menu action of the first QMenu of that name, becomes the entry's menu
    // item. Anything else of that name is skipped; an entry without a match stays unlinked.
    void LinkItems(QObject *form);

    // Puts the captions of the owner's language on the linked items: English for
    // bdLeftToRight, Arabic for bdRightToLeft, nothing for the mixed reading orders. Hidden
    // and disabled items are updated too.
    void UpdateCaptions();
    void UpdateCaptions(TBiDiMode language);

private:
    void link(TxMenuItemRec &item) const;

    QList<TxMenuItemRec> m_items;
    const Tx11Form *m_owner = nullptr;
    QPointer<QObject> m_form;
};

// A component holding a numbered bilingual text table, for containers that carry no
// Tx11Form (the data modules' message table).
class Tx11BiDiStrings : public QObject
{
    Q_OBJECT

public:
    explicit Tx11BiDiStrings(QObject *owner = nullptr);

    TxBiStrings &BiStrings() { return m_biStrings; }
    const TxBiStrings &BiStrings() const { return m_biStrings; }
    // Copies the table.
    void SetBiStrings(const TxBiStrings &table) { m_biStrings.Assign(&table); }

private:
    TxBiStrings m_biStrings;
};
