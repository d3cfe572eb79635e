#pragma once

// The owners of the estates (table Owners): a list window (screen key "Setup_Owners") with
// adding, deleting, printing ("OwnerList") and the Space toggle of "Is available", and the
// detail windows it opens (Setup_Owners_Details.h). Every change is applied at once; the server
// refuses deleting an owner an estate names, and the list shows its refusal and keeps the row.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class TsSpeedButtonMod;
class Tx11Form;
class Tx11dbGrid;

// The screen key and provider of the list, the report it prints.
inline const QString SetupOwnersKey = QStringLiteral("Setup_Owners");
inline const QString OwnerListReport = QStringLiteral("OwnerList");

// The SQL of the list: every owner.
QString SetupOwnersSql();

class TSetupOwners : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupOwners(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *DataSet() const { return m_data.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // The toolbar's commands; a refused right or check ends them after its message.
    void Add();
    void Delete();
    void Print();
    void Refresh();
    // Inverts "Is available" of the current owner ("Edit" right of the detail screen first);
    // the change is posted and applied when the user leaves the row.
    void ToggleAvailable();
    // Opens the detail window of the current owner.
    void OpenCurrent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void BindEvents();

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens the list when the user has the "Open" right on "Setup_Owners".
void ShowSetupOwners();
