#pragma once

// One tenant's detail window (screen key "Setup_Tenants_Details"), a child window of the main
// form made with the tenant's id (0: a new tenant, numbered max+1 and shown with the number the
// server gave it once saved). One edit per column; the coded fields (identity type, religion,
// nationality, job, area, expiry date) are filled through pickers and show their names beside
// them. Editing needs the "Edit" right; a save without any name is refused with "Tenants  name
// required", and one name fills the other. Every save is applied at once; a save the server
// refuses keeps the window open with what the user typed.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Form;
class Tx11Label;
class Tx11dbEditButton;

class TSetupTenantsDetails : public TDetailWindow
{
    Q_OBJECT

public:
    explicit TSetupTenantsDetails(int tenantId, QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Data() const { return m_data.get(); }

    // The coded fields with a picker, and the labels showing their names.
    enum TCode { IdTypeCode, ReligionCode, NationCode, JobCode, AreaCode, ExpiryCode, CodeCount };
    Tx11dbEditButton *CodeEdit(TCode code) const { return m_codes[code].edit; }
    Tx11Label *CodeName(TCode code) const { return m_codes[code].name; }

    void Pick(TCode code);
    // Closes the window (its child-window frame when it has one).
    void CloseForm();

    // Item 10 of the form's table: the refusal of a tenant without a name.
    static constexpr qint32 MsgNameRequired = 10;

private:
    struct TCodeRow
    {
        Tx11dbEditButton *edit = nullptr;
        Tx11Label *name = nullptr;
    };

    void BuildControls();
    void BuildTexts();
    void BindEvents();
    void FormOpen();
    void NewRecord();
    void BeforePost();
    void FillNames();
    bool PickValue(TCode code, int &value, QString &name);

    const int m_tenantId;
    Tx11Form *m_fx = nullptr;
    TCodeRow m_codes[CodeCount];
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens a new detail window for the tenant when the user may open "Setup_Tenants_Details".
void ShowSetupTenantsDetails(int tenantId);
