#pragma once

// The estates list (screen key "Setup_Estates"): every estate with the names of its type, owner,
// status and area, filtered by area, owner, type and section; estates are added and opened in
// the detail window, edited in place in the grid (with the "Edit" right; a posted row is applied
// at once), deleted on the server (which refuses an estate that still has units: the refusal is
// shown and the estate stays) and printed as "EstatesList".

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
struct TEstatePickQuery;
class TDataSource;
class Tx11BitBtn;
class Tx11Edit;
class Tx11EditButton;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;

class TSetupEstates : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupEstates(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *DataSet() const { return m_data.get(); }
    Tx11dbGrid *Grid() const { return m_grid; }
    Tx11EditButton *OwnerEdit() const { return m_owner; }
    Tx11EditButton *TypeEdit() const { return m_type; }
    Tx11EditButton *AreaEdit() const { return m_area; }
    Tx11Edit *SectionEdit() const { return m_section; }
    Tx11Label *OwnerName() const { return m_ownerName; }
    Tx11Label *TypeName() const { return m_typeName; }
    Tx11Label *AreaName() const { return m_areaName; }

    // Opens the list with the filter panel's condition.
    void Search();
    // Sets the filters back to any; the list stays as it is.
    void Clear();
    // The detail window of a new estate ("Add" right on the detail screen).
    void AddClick();
    // The detail window of the current estate.
    void OpenCurrent();
    // Has the server delete the current estate ("Delete" right) and opens the list again; the
    // server's refusal is shown and the estate stays.
    void DeleteClick();
    // Prints the listed estates in the user's language.
    void Print();

    void CloseForm();

private:
    void BuildControls();
    QWidget *BuildFilterPanel();
    void BuildGrid();
    void BindEvents();
    void FormOpen();
    void PickOwner();
    void PickType();
    void PickArea();
    // Shows the pick list; on confirmation the edit gets the picked key and the label its text.
    void PickCode(const TEstatePickQuery &pick, Tx11EditButton *edit, Tx11Label *label);
    int CurrentEstateId() const;

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_grid = nullptr;
    Tx11EditButton *m_owner = nullptr;
    Tx11EditButton *m_type = nullptr;
    Tx11EditButton *m_area = nullptr;
    Tx11Edit *m_section = nullptr;
    Tx11Label *m_ownerName = nullptr;
    Tx11Label *m_typeName = nullptr;
    Tx11Label *m_areaName = nullptr;
    Tx11BitBtn *m_search = nullptr;
    Tx11BitBtn *m_clear = nullptr;
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
};

void ShowSetupEstates();
