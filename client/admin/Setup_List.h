#pragma once

// The program lists editor: a child window of the main form (screen key "Setup_list_Form")
// with the lists users maintain on one side and the items of the current list on the other.
// Items are added, renamed and deleted in the items grid; every posted or deleted item is
// applied to the server at once. The server refuses deleting an item a master or money row
// still holds (server/List_References.h); the refusal is shown in the user's language and the
// item stays in the grid.

#include "client/Window_Base.h"

#include <memory>

class QSplitter;
class TClientDataSet;
class TDataSource;
class TsDBSpeedButtonMod;
class TsSpeedButtonMod;
class Tx11Form;
class Tx11Panel;
class Tx11dbGrid;

class TSetupList : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupList(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *ListNames() const { return m_listNames.get(); }
    TClientDataSet *Items() const { return m_items.get(); }

    // Closes the window (its child-window frame when it has one).
    void CloseForm();

private:
    void BuildControls();
    void BuildTexts();
    void BindEvents();
    // The opening (the controller's BeforeOpen): fields, look, the lists.
    void FormOpen();
    void AddNameFields(TClientDataSet &dataSet);
    void ListsBeforeScroll();
    void ListsAfterScroll();
    void ItemsBeforeChange();
    void ItemsNewRecord();
    void ItemsBeforePost();
    void ItemsBeforeDelete();
    void ApplyItemsPost();
    void ApplyItemsDelete();
    int CurrentListId() const;

    Tx11Form *m_fx = nullptr;
    Tx11Panel *m_header = nullptr;
    QSplitter *m_splitter = nullptr;
    Tx11dbGrid *m_g = nullptr;
    Tx11dbGrid *m_g2 = nullptr;
    std::unique_ptr<TClientDataSet> &m_listNames;
    std::unique_ptr<TClientDataSet> &m_items;
    std::unique_ptr<TDataSource> &m_listsSource;
    std::unique_ptr<TDataSource> &m_itemsSource;
};

// Opens the window when the logged-in user may open its screen; otherwise says so.
void ShowSetupList();
