#pragma once

// The detail window of one unit (screen key "Setup_Units_Details"): made for a unit id, it edits
// that unit, or with 0 a new unit numbered one above the largest of all units. The estate, the
// unit's type, style and status are picked from lists, their names shown beside them. Save posts
// the unit and applies it at once; a save the server refuses is shown and the window keeps what
// the user typed. Changing a saved unit needs the "Edit" right on the screen. Nothing is
// required: a unit may be saved without estate or type.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Form;
class Tx11Label;
class Tx11dbEditButton;

class TSetupUnitsDetails : public TDetailWindow
{
    Q_OBJECT

public:
    explicit TSetupUnitsDetails(int unitId, QWidget *parent = nullptr);

    int UnitId() const { return m_unitId; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Unit() const { return m_unit.get(); }

    // The pickers behind the "..." buttons: on confirmation the record goes into edit, takes the
    // key and the name is shown.
    void PickEstate();
    void PickStatus();
    void PickStyle();
    void PickType();

private:
    void BuildControls();
    QWidget *BuildFields();
    void BindEvents();
    void FormOpen();
    void ShowNames();
    void UnitNewRecord();
    void UnitBeforeEdit();
    void TakeCode(const char *field, int key, Tx11Label *name, const QString &text);

    int m_unitId = 0;
    Tx11Form *m_fx = nullptr;
    Tx11Label *m_estateName = nullptr;
    Tx11Label *m_styleName = nullptr;
    Tx11Label *m_typeName = nullptr;
    Tx11Label *m_statusName = nullptr;
    std::unique_ptr<TClientDataSet> &m_unit;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens a new detail window for the unit (0: a new unit) when the logged-in user has the "Open"
// right on "Setup_Units_Details" (ShowMasterForm).
void ShowSetupUnitsDetails(int unitId);
