#pragma once

// The group editor (screen "Group_Details"): a group's name and the six user-management flags
// its users start with. Saving it applies the group's row through the provider
// "Group_Details" and then gives every user of the group the group's flags
// (OverrideChildrenPremissions). A refusal of the server (a refused apply, a False answer, an
// error) is shown in the user's language and the editor stays open with what was typed.

#include "core/Common_Types.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QLineEdit;
class TClientDataSet;

class TGroupDetails : public QDialog
{
    Q_OBJECT

public:
    // Opens the group's row ("select * from [secUsers]  Where User_ID=<id>"); for group id 0 a
    // new row with the next User_ID and Features 4095. Laid out right-to-left with the Arabic
    // captions when the application reads right-to-left.
    explicit TGroupDetails(int groupId, QWidget *parent = nullptr);
    ~TGroupDetails() override;

    // OK: needs the logged-in user's CanEditPerm; checks the name, stores the name and the
    // Features of the six boxes in the row, applies it, pushes the flags to the group's users
    // and closes with Accepted. Any refusal is shown and the editor stays open.
    void Ok();
    // Cancel: drops the row's changes and closes with Rejected.
    void CancelEdit();

    // The row being edited (null when it could not be opened).
    TClientDataSet *Row() const { return m_row.get(); }
    QLineEdit *NameEdit() const { return m_name; }
    // The six flag boxes in bit order.
    const QList<QCheckBox *> &FlagBoxes() const { return m_flags; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadGroup(int groupId);
    void showFlags(int features);
    int featuresOfBoxes() const;
    void flagClicked(QCheckBox *box);
    bool save();
    bool storeRow();

    std::unique_ptr<TClientDataSet> m_row;
    QLineEdit *m_name = nullptr;
    QList<QCheckBox *> m_flags;
};

// "Open" right on "Group_Details" (else the refusal is shown and the result is false); then the
// editor modally; true when it closed with OK.
bool ShowGroupDetails(int groupId);
