#pragma once

// The detail window of one owner (screen key "Setup_Owners_Details"): a new owner (id 0) starts
// being inserted with the next free number; an existing one asks for the "Edit" right at the
// first change. A save needs a name (an empty name takes the other) and is applied at once; the
// window shows the number the server gave a new owner, and keeps the user's edits when the
// server refuses the save.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11Form;

inline const QString SetupOwnersDetailsKey = QStringLiteral("Setup_Owners_Details");

// The SQL of one owner.
QString SetupOwnerDetailsSql(int ownerId);

class TSetupOwnersDetails : public TDetailWindow
{
    Q_OBJECT

public:
    explicit TSetupOwnersDetails(int ownerId, QWidget *parent = nullptr);

    int OwnerId() const { return m_ownerId; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *DataSet() const { return m_data.get(); }

private:
    void BuildControls();
    void BindEvents();
    void Open();
    void NewRecord();

    int m_ownerId;
    Tx11Form *m_fx = nullptr;
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens a new detail window of the owner (0: a new owner) when the user has the "Open" right on
// "Setup_Owners_Details".
void ShowSetupOwnersDetails(int ownerId);
