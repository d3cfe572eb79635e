#pragma once

// The areas editor: a child window of the main form (screen key "Setup_Areas") with the areas
// as a tree on one side and the fields of the current area on the other. Selecting a node makes
// its area current; a new area becomes a child of the area current when Add was pressed. Every
// posted or deleted area is applied to the server at once and the tree is read again; the server
// refuses deleting an area that estates, tenants or child areas still name, and the refusal is
// shown in the user's language with the area left in place.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Form;
class Tx11dbEdit;
class Tx11dbTreeView;

class TSetupAreas : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupAreas(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Db() const { return m_db.get(); }
    Tx11dbTreeView *Tree() const { return m_tree; }
    // The Area_id of the current row, kept after every move; 0 before the first.
    int CurrentAreaId() const { return m_currentAreaId; }

    // The toolbar's handlers.
    void DeleteArea();
    void RefreshAreas();

private:
    void BuildControls();
    QWidget *BuildFields();
    void BuildTexts();
    void BindEvents();
    void FormOpen();
    void AreasAfterScroll();
    void AreasNewRecord();
    void AreasBeforePost();
    void ApplyAndReopen();

    Tx11Form *m_fx = nullptr;
    Tx11dbTreeView *m_tree = nullptr;
    int m_currentAreaId = 0;
    std::unique_ptr<TClientDataSet> &m_db;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens a new window when the logged-in user may open its screen; otherwise does nothing.
void ShowSetupAreas();
