#pragma once

// The rules of the program lists editor (TSetupList) as plain functions: the SQL of the lists
// and of one list's items, the numbering of a new item, the names an item is saved with, and
// which rights let the user change or delete an item.

#include <QString>

// The screen key and the two providers of the window.
inline const QString SetupListScreenKey = QStringLiteral("Setup_list_Form");
inline const QString SetupListNamesProvider = QStringLiteral("Setup_List_Names");
inline const QString SetupListItemsProvider = QStringLiteral("Setupforms_Lists");

// The lists users maintain: the system's own lists (Is_system not 0) are never offered.
QString SetupListNamesSql();
// The items of one list.
QString SetupListItemsSql(int listId);
// The condition ServerNextId("Lists", "Item_Id", ...) takes, so that items are numbered 1, 2,
// 3, ... within each list.
QString NextItemCondition(int listId);

// The names an item is posted with: an empty name takes the other one. False (and nothing
// changed) when both are empty: the item is refused with "Band Name required".
bool CompleteItemNames(QString &nameA, QString &nameE);

// Inserting and editing an item both need the "Add" and the "Edit" right of the screen.
bool CanChangeItem(bool canAdd, bool canEdit);

// Whether an item of the list may be deleted: the months (list 1) never, any other list with
// the "Delete" right.
enum class TItemDelete { Allowed, FixedList, NoRight };
TItemDelete CheckItemDelete(int listId, bool canDelete);
