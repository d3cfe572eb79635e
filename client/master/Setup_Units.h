#pragma once

// The units list: a child window of the main form (screen key "Setup_Units") listing the units
// with their estate's section, type, owner and area, filtered by owner, estate type, area,
// section and unit status. Add and a double click open the unit's detail window; Delete has the
// server delete the unit, which it refuses while a lease, a damage or a maintenance row names
// it (the refusal is shown and the unit stays); Print shows the list's report "UnitsList".
//
// The grid edits in place; a change needs the "Edit" right on the screen and is applied at once.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Edit;
class Tx11EditButton;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;
class TsSpeedButtonMod;
struct TUnitsFilter;

class TSetupUnits : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupUnits(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Units() const { return m_units.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // Opens the list with the filter panel's condition.
    void Search();
    // Sets the four code edits to "0" and empties the names and the section; the list stays.
    void ClearFilter();
    // The unit of the current row through the server; the list is read again after it. Without
    // the "Delete" right the permission message is shown and the silent abort raised.
    void DeleteUnit();
    // The list's report of the user's language, over the listed rows (PrintMasterList).
    void Print();

private:
    struct TCodeFilter;

    void BuildControls();
    QWidget *BuildFilterPanel();
    void BuildGrid();
    void BindEvents();
    void FormOpen();
    void OpenUnits(const QString &sql);
    void PickCode(const TCodeFilter &filter);
    TUnitsFilter Filter() const;
    void UnitsBeforeEdit();
    void AddUnit();
    void OpenCurrentUnit();
    int CurrentUnitId() const;

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    Tx11Edit *m_section = nullptr;
    QList<TCodeFilter *> m_codes; // the four below, in the panel's order
    std::unique_ptr<TCodeFilter> &m_owner;
    std::unique_ptr<TCodeFilter> &m_type;
    std::unique_ptr<TCodeFilter> &m_area;
    std::unique_ptr<TCodeFilter> &m_status;
    std::unique_ptr<TClientDataSet> &m_units;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens the list when the logged-in user has the "Open" right on "Setup_Units" (ShowMasterForm).
void ShowSetupUnits();
