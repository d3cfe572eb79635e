/*
 * Edits one group row of secUsers in a modal dialog. The constructor builds the controls and then
 * loads the row into m_row; the controls hold what is typed until Ok() runs save(), which calls
 * storeRow() to check and post the values, applies the row through the provider, and last has the
 * server override the premissions of the group's children. A step that fails stops the ones after
 * it and leaves the dialog open. CancelEdit() drops the row's changes instead.
 */
#include "client/admin/Group_Details.h"

#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/admin/Groups_Users_Rules.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kProvider = QStringLiteral("Group_Details");

// The reason of the session's last failure of a user-security method.
QString ServerFailureText()
{
    // Asking for the reason is itself a call that can throw; the text of that exception then takes
    // the place of the reason, so the caller has something to show either way.
    try {
        return UserSecurityClient->ErrorMessage();
    } catch (const std::exception &error) {
        return ErrorText(error);
    }
}

} // namespace

TGroupDetails::TGroupDetails(int groupId, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGroupDetails"));
    if (IsRightToLeft())
        SetBiDiMode(this, bdRightToLeft);
    setWindowTitle(BiText(QStringLiteral("بيانات مجموعة"), QStringLiteral("Group  details")));

    auto *layout = new QVBoxLayout(this);
    auto *namePanel = new QHBoxLayout;
    auto *nameLabel = new QLabel(BiText(QStringLiteral("اسم المجموعة :"), QStringLiteral("Group name:")), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtGroupName"));
    m_name->setMaxLength(50);
    nameLabel->setBuddy(m_name);
    namePanel->addWidget(nameLabel);
    namePanel->addWidget(m_name, 1);
    layout->addLayout(namePanel);

    auto *flags = new QGroupBox(BiText(QStringLiteral("الادارة"), QStringLiteral("Administration")), this);
    flags->setObjectName(QStringLiteral("pnlAdministration"));
    auto *grid = new QGridLayout(flags);
    // A box's index in m_flags is its bit number in Features, so the boxes must be created in the
    // order of UserFlagCaptions().
    for (const TFlagCaption &caption : UserFlagCaptions()) {
        auto *box = new QCheckBox(BiText(QString::fromUtf16(caption.Arabic), QString::fromUtf16(caption.English)),
                                  flags);
        box->setObjectName(QLatin1String(caption.Name));
        // clicked is emitted for the user's action but not by setChecked(), so neither showFlags()
        // nor the step back in flagClicked() sets off another permission check.
        connect(box, &QCheckBox::clicked, this, [this, box] { flagClicked(box); });
        // Two boxes to a row, placed by the count before this one is appended: the fourth box sees
        // a size of 3 and lands in row 1, column 1.
        grid->addWidget(box, int(m_flags.size()) / 2, int(m_flags.size()) % 2);
        m_flags.append(box);
    }
    layout->addWidget(flags);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *barLayout = new QHBoxLayout(bar);
    auto *ok = new QPushButton(BiText(QStringLiteral("موافق"), QStringLiteral("OK")), bar);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setToolTip(QStringLiteral("[Enter]"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(BiText(QStringLiteral("الغاء"), QStringLiteral("Cancel")), bar);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setToolTip(QStringLiteral("[Esc]"));
    connect(ok, &QPushButton::clicked, this, &TGroupDetails::Ok);
    connect(cancel, &QPushButton::clicked, this, &TGroupDetails::CancelEdit);
    barLayout->addStretch(1);
    barLayout->addWidget(ok);
    barLayout->addWidget(cancel);
    layout->addWidget(bar);

    // Comes last because it fills m_name and the boxes in m_flags.
    loadGroup(groupId);
}

// Defaulted here and not in the header, where TClientDataSet is only declared: the unique_ptr
// needs the complete type to delete the row.
TGroupDetails::~TGroupDetails() = default;

void TGroupDetails::loadGroup(int groupId)
{
    OpenClientDataSet(m_row, kProvider,
                      QStringLiteral("select * from [secUsers]  Where User_ID=") + QString::number(groupId));
    if (!m_row->Active())
        return;
    // Id 0 stands for a new group: the dataset opened above supplies the fields, and a row is
    // appended to it with an id fetched from the server. Parent_id 0 is what marks the row as a
    // group.
    if (groupId == 0) {
        QVariant id;
        ServerNextId(QStringLiteral("secUsers"), QStringLiteral("User_ID"), QString(), id);
        m_row->Append();
        m_row->FieldByName(QStringLiteral("User_id"))->SetAsInteger(id.toInt());
        m_row->FieldByName(QStringLiteral("Parent_id"))->SetAsInteger(0);
        m_row->FieldByName(QStringLiteral("Features"))->SetAsInteger(NewGroupFeatures);
    }
    m_name->setText(m_row->FieldByName(QStringLiteral("User_name"))->AsString());
    showFlags(m_row->FieldByName(QStringLiteral("Features"))->AsInteger());
}

void TGroupDetails::showFlags(int features)
{
    // Bit n of Features drives box n; NewGroupFeatures (4095) has the six lowest bits set, so a
    // new group starts with every box checked.
    for (int bit = 0; bit < m_flags.size(); ++bit)
        m_flags[bit]->setChecked(features & (1 << bit));
}

int TGroupDetails::featuresOfBoxes() const
{
    // The reverse of showFlags(): with only the first and third boxes checked the result is 1 + 4
    // = 5.
    int features = 0;
    for (int bit = 0; bit < m_flags.size(); ++bit)
        features |= m_flags[bit]->isChecked() ? 1 << bit : 0;
    return features;
}

// Changing a flag needs the logged-in user's CanEditPerm; without it the box goes back.
void TGroupDetails::flagClicked(QCheckBox *box)
{
    const TAdminRefusal refusal = AdminCommandRefusal(TAdminCommand::Modify, TAdminNode::Group, UserInfo().secUser);
    if (refusal == TAdminRefusal::None)
        return;
    // The box has already changed by the time clicked arrives, so inverting it once more restores
    // the earlier state.
    box->setChecked(!box->isChecked());
    ShowErrorText(AdminRefusalText(refusal));
}

void TGroupDetails::Ok()
{
    // Exceptions from the calls in save() are turned into a message here, so they do not escape
    // into Qt's event loop; accept() is reached only when save() returned true.
    try {
        if (save())
            accept();
    } catch (const std::exception &error) {
        ShowErrorText(ErrorText(error));
    }
}

void TGroupDetails::CancelEdit()
{
    // Cancel() ends an edit or insert still in progress, while CancelUpdates() also drops a change
    // already posted to the dataset, as after an apply that was refused.
    if (m_row && m_row->Active()) {
        m_row->Cancel();
        m_row->CancelUpdates();
    }
    reject();
}

bool TGroupDetails::save()
{
    if (!UserInfo().secUser.CanEditPerm) {
        ShowErrorText(GroupsUsersMessage(3));
        return false;
    }
    if (!m_row || !m_row->Active() || !storeRow())
        return false;
    if (!ApplyProviderUpdates(*m_row, kProvider, true))
        return false;
    // Only a row without a parent is a group with users below it; a row whose Parent_id is set
    // skips this call. The row has already been applied at this point.
    if (m_row->FieldByName(QStringLiteral("Parent_id"))->AsInteger() == 0
        && !UserSecurityClient->OverrideChildrenPremissions(m_row->FieldByName(QStringLiteral("User_id"))->AsInteger(),
                                                            0)) {
        ShowErrorText(ServerFailureText());
        return false;
    }
    return true;
}

// The name and the flags into the row, posted; false, after the message, when the name or the
// right to edit the row is refused (the row stays as it was).
bool TGroupDetails::storeRow()
{
    // A row still being inserted is exempt from the "Edit" right; this check is for rows that
    // already exist in the dataset.
    if (m_row->State() != dsInsert && !CheckScreenRight(QStringLiteral("Group_Details"), QStringLiteral("Edit"))) {
        ShowErrorText(ScreenRightRefusalText());
        return false;
    }
    const QString name = m_name->text();
    const int id = m_row->FieldByName(QStringLiteral("User_id"))->AsInteger();
    // The server is asked through the lambda, which GroupNameMessage calls only for a well-formed
    // name. The row's own id goes along with the name.
    const int message = GroupNameMessage(name, [&] { return UserSecurityClient->IsUserNameValid(id, name); });
    if (message != 0) {
        ShowErrorText(GroupDetailsMessage(message));
        m_name->setFocus();
        return false;
    }
    // The row is in dsBrowse when just opened, or when an earlier attempt posted it and the apply
    // then failed. It must enter edit state before its fields are set; an inserted row already
    // takes values.
    if (m_row->State() == dsBrowse)
        m_row->Edit();
    m_row->FieldByName(QStringLiteral("User_name"))->SetAsString(name);
    m_row->FieldByName(QStringLiteral("Features"))->SetAsInteger(featuresOfBoxes());
    m_row->Post();
    return true;
}

void TGroupDetails::showEvent(QShowEvent *event)
{
    ApplyFormStyle(this, false);
    QDialog::showEvent(event);
    m_name->setFocus();
}

bool ShowGroupDetails(int groupId)
{
    if (!CheckScreenRight(QStringLiteral("Group_Details"), QStringLiteral("Open"))) {
        ShowErrorText(ScreenRightRefusalText());
        return false;
    }
    // Lives on the stack, so the editor and its dataset are destroyed as soon as exec() has
    // returned and the result has been taken.
    TGroupDetails editor(groupId);
    return editor.exec() == QDialog::Accepted;
}
