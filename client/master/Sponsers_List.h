#pragma once

// The sponsors list: a child window of the main form (screen key "Sponsers_List") with the
// sponsors in an editable grid, printable as "SponsorList". Every posted or deleted sponsor is
// applied to the server at once; the server refuses deleting a sponsor a lease names, and the
// refusal is shown in the user's language with the sponsor left in the grid.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Form;
class Tx11dbGrid;

class TSponserslist : public TListWindow
{
    Q_OBJECT

public:
    explicit TSponserslist(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Db() const { return m_db.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // The toolbar's handlers.
    void PrintList();
    void RefreshList();

private:
    void BuildControls();
    void BuildGrid();
    void BuildTexts();
    void BindEvents();
    void FormOpen();
    void SponsersNewRecord();
    void SponsersBeforePost();

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    std::unique_ptr<TClientDataSet> &m_db;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens a new window when the logged-in user may open its screen; otherwise does nothing.
void ShowSponsersList();
