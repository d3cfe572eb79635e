#pragma once

// The estate editor (screen key "Setup_Estates_Details"): one estate's type, owner, area and
// status (each through its pick list, with its name beside it), section, address, requested
// amount and join date. It is made with the estate's id (0: a new estate, numbered max+1).
//
// Save writes the row through the window's provider data set: every value bound, the section
// and address trimmed, empty codes and amounts as 0. When another workstation took the number
// meanwhile, the server gives the new estate the next free one and the window's id becomes it.
// A saved estate closes the window; a refusal of the server is shown and the window stays open
// with what the user typed. Cancel and Exit close without saving.

#include <QString>
#include "client/Window_Base.h"

#include <memory>

inline const QString SetupEstatesDetailsKey = QStringLiteral("Setup_Estates_Details");

class TClientDataSet;
struct TEstatePickQuery;
class TDataSource;
class Tx11EditButton;
class Tx11Form;
class Tx11Label;
class Tx11dbEdit;
class Tx11dbEditButton;
class TsSpeedButtonMod;

class TSetupEstatesDetails : public TDetailWindow
{
    Q_OBJECT

public:
    explicit TSetupEstatesDetails(int estateId, QWidget *parent = nullptr);

    // The estate shown: 0 for a new one until it is saved.
    int EstateId() const { return m_estateId; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *DataSet() const { return m_data.get(); }
    Tx11Label *TypeName() const { return m_typeName; }
    Tx11Label *OwnerName() const { return m_ownerName; }
    Tx11Label *AreaName() const { return m_areaName; }
    Tx11Label *StatusName() const { return m_statusName; }
    Tx11EditButton *JoinDateEdit() const { return m_joinDate; }

    // The pick lists: each stores the picked key and shows its name.
    void PickType();
    void PickOwner();
    void PickArea();
    void PickStatus();
    void PickJoinDate();

    // Writes the estate; true when the server took it (the window then closes).
    bool Save();
    void CloseForm();

private:
    void BuildControls();
    QWidget *BuildFields();
    void BindEvents();
    void FormOpen();
    void OpenEstate();
    void ShowNames();
    void ShowJoinDate();
    // Puts the row into edit (asking for the "Edit" right) unless it is being edited already.
    void EnsureEditing();
    // Shows the pick list; on confirmation stores the picked key in the field and its text in
    // the label.
    void PickCode(const TEstatePickQuery &pick, const char *field, Tx11Label *label);
    void StorePicked(const char *field, int key, Tx11Label *label, const QString &text);

    int m_estateId = 0;
    Tx11Form *m_fx = nullptr;
    Tx11dbEdit *m_id = nullptr;
    Tx11dbEditButton *m_typeId = nullptr;
    Tx11dbEditButton *m_ownerId = nullptr;
    Tx11dbEditButton *m_areaId = nullptr;
    Tx11dbEditButton *m_status = nullptr;
    Tx11Label *m_typeName = nullptr;
    Tx11Label *m_ownerName = nullptr;
    Tx11Label *m_areaName = nullptr;
    Tx11Label *m_statusName = nullptr;
    Tx11dbEdit *m_section = nullptr;
    Tx11dbEdit *m_address = nullptr;
    Tx11dbEdit *m_amount = nullptr;
    Tx11EditButton *m_joinDate = nullptr;
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens a new editor of the estate (0: a new estate) when the user may open the screen.
void ShowSetupEstatesDetails(int estateId);
